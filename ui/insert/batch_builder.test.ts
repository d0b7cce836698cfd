import { describe, expect, it } from 'vitest';
import { BatchBuilder, type BatchPlan, type BuiltBatch } from './batch_builder.ts';
import { open_batch_feed } from './batch_feed.ts';
import { row_number_id, source_namespace } from './row_ids.ts';
import { NOT_UTF8_MESSAGE, StreamDecoder } from './sources.ts';

const bytes = (text: string) => new TextEncoder().encode(text);

/** The bytes of `text` cut into chunks of `size` bytes (characters may be cut in two). */
function chunks_of(data: Uint8Array, size: number): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  for (let at = 0; at < data.length; at += size) chunks.push(data.slice(at, at + size));
  return chunks;
}

const namespace = source_namespace('rows.csv', 100);
const plan = (change: Partial<BatchPlan> = {}): BatchPlan => ({
  format: 'csv',
  header: 'n,label',
  rename: null,
  collection: 'Rows',
  definition: { class: 'Rows', properties: [{ name: 'n', dataType: ['int'] }, { name: 'label', dataType: ['text'] }] },
  id_column: '',
  namespace,
  tenant: '',
  multi_tenant: false,
  skip: 0,
  ...change,
});

/** Every batch of a source given in chunks, asked for `rows` at a time. */
async function batches_of(p: BatchPlan, chunks: Uint8Array[], rows: number): Promise<BuiltBatch[]> {
  const queue = [...chunks];
  const builder = new BatchBuilder(p, async () => queue.shift() ?? null);
  const all: BuiltBatch[] = [];
  for (let batch = await builder.next(rows); batch !== null; batch = await builder.next(rows)) all.push(batch);
  return all;
}

const objects = (batch: BuiltBatch) => (JSON.parse(batch.body) as { objects: Record<string, unknown>[] }).objects;

describe('building the batches of a streamed import', () => {
  const csv = bytes('n,label\n1,"a, é"\n2,"two\nlines"\n\n3,c\n4,d\n5,e');

  it.each([1, 3, 1024])('CSV in chunks of %i bytes: batches of the rows asked for, typed, with ids from the row numbers', async (size) => {
    const all = await batches_of(plan(), chunks_of(csv, size), 2);
    expect(all.map((b) => [b.first, b.count, b.lines])).toEqual([
      [0, 2, [2, 3]],
      [2, 2, [6, 7]],
      [4, 1, [8]],
    ]);
    expect(all.flatMap(objects)).toEqual([1, 2, 3, 4, 5].map((n, i) => ({
      class: 'Rows',
      id: row_number_id(namespace, n),
      properties: { n, label: ['a, é', 'two\nlines', 'c', 'd', 'e'][i] },
    })));
    expect(all[0]!.texts).toEqual(['1,"a, é"', '2,"two\nlines"']);
    expect(all.at(-1)!.bytes).toBe(csv.length);
  });

  it('skips the rows answered before, numbering the rest as a full run does', async () => {
    const all = await batches_of(plan({ skip: 3, id_column: 'label' }), chunks_of(csv, 5), 10);
    expect(all.map((b) => [b.first, b.count])).toEqual([[3, 2]]);
    const full = (await batches_of(plan({ id_column: 'label' }), [csv], 10)).flatMap(objects);
    expect(objects(all[0]!)).toEqual(full.slice(3));
  });

  it('JSON Lines: what an export kept, the chosen tenant for rows without one, and unreadable lines covered but not sent', async () => {
    const lines = ['{"id":"00000000-0000-4000-8000-000000000001","properties":{"a":1},"vector":[1,2],"tenant":"north"}', '{"a":', '{"a":3}'];
    const [batch] = await batches_of(plan({ format: 'lines', header: '', multi_tenant: true, tenant: 'south' }), [bytes(lines.join('\n'))], 10);
    expect([batch!.count, batch!.lines, batch!.unread.map((u) => [u.line, u.text])]).toEqual([3, [1, 3], [[2, '{"a":']]]);
    expect(objects(batch!)).toEqual([
      { class: 'Rows', id: '00000000-0000-4000-8000-000000000001', properties: { a: 1 }, vector: [1, 2], tenant: 'north' },
      { class: 'Rows', id: row_number_id(namespace, 3), properties: { a: 3 }, tenant: 'south' },
    ]);
  });

  it('the fallback on the page thread gives the same batches and lets the source go when closed', async () => {
    let cancelled = false;
    let sent = 0;
    const parts = chunks_of(csv, 4);
    const source = new ReadableStream<Uint8Array>({
      pull: (controller) => (sent < parts.length ? controller.enqueue(parts[sent++]!) : controller.close()),
      cancel: () => void (cancelled = true),
    });
    const feed = await open_batch_feed(plan(), source);
    const first = await feed.next(2);
    expect(first?.lines).toEqual([2, 3]);
    // Only what the first batch needed was read.
    expect(sent).toBeLessThan(parts.length);
    feed.close();
    expect(cancelled).toBe(true);
  });
});

describe('decoding a source in chunks', () => {
  const decode = (data: Uint8Array, size: number) => {
    const decoder = new StreamDecoder();
    const text = chunks_of(data, size).map((c) => decoder.push(c)).join('') + decoder.end();
    return { text, encoding: decoder.encoding };
  };
  it.each([
    ['UTF-8 with a character cut between chunks', bytes('a,€\n'), 2, 'a,€\n', 'UTF-8'],
    ['UTF-8 with its byte order mark cut', new Uint8Array([0xef, 0xbb, 0xbf, 0x61]), 1, 'a', 'UTF-8'],
    ['UTF-16LE by its byte order mark', new Uint8Array([0xff, 0xfe, 0x61, 0, 0xe9, 0]), 3, 'aé', 'UTF-16LE'],
    ['Windows-1252 when the first chunk is not UTF-8', new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a, 0x80]), 64, 'café\n€', 'Windows-1252'],
    ['a source of two bytes', bytes('ab'), 64, 'ab', 'UTF-8'],
  ])('%s', (_, data, size, text, encoding) => {
    expect(decode(data, size)).toEqual({ text, encoding });
  });
  it('fails with a message when bytes further on are not UTF-8', () => {
    expect(() => decode(new Uint8Array([0x61, 0x62, 0x63, 0x64, 0xe9, 0x0a]), 4)).toThrow(`${NOT_UTF8_MESSAGE} (after byte 4)`);
  });
});
