import { describe, expect, it } from 'vitest';
import { read_batch_refusals } from '../database/replies.ts';
import { batch_refusals } from './batch_sender.ts';
import { BatchPacing, retry_delay_ms } from './batch_pacing.ts';
import { JSON_DOCUMENT_MESSAGE, source_format, streams } from './stream_preview.ts';
import { batch_lines, refused_rows } from './batch_rows.ts';
import { checkpoint_key, ConfirmedRows, load_checkpoint, save_checkpoint } from './checkpoint.ts';
import { csv_rows, is_json_lines, json_line_row, RecordSplitter, type RecordFormat } from './chunks.ts';
import { key_id, row_number_id, source_namespace } from './row_ids.ts';

/** Records of a text cut into the given chunks. */
function split(format: RecordFormat, chunks: string[]) {
  const splitter = new RecordSplitter(format);
  return [...chunks.flatMap((c) => splitter.push(c)), ...splitter.end()];
}

describe('cutting a source into records', () => {
  const csv = 'a,b\n1,"x\ny"\n\n2,"say ""hi"""\r\n3,z';
  const expected = [
    { text: 'a,b', line: 1 },
    { text: '1,"x\ny"', line: 2 },
    { text: '2,"say ""hi"""', line: 5 },
    { text: '3,z', line: 6 },
  ];
  it.each([
    ['whole', [csv]],
    ['one character at a time', [...csv]],
    ['cut inside a quoted line break', ['a,b\n1,"x', '\ny"\n\n2,"say ""h', 'i"""\r', '\n3,z']],
  ])('CSV %s: quoted line breaks stay in their record, blank lines are counted', (_, chunks) => {
    expect(split('csv', chunks)).toEqual(expected);
  });

  it('JSON Lines: quotes do not join lines', () => {
    expect(split('lines', ['{"a":"\\"', '"}\n{"b":1}\n'])).toEqual([
      { text: '{"a":"\\""}', line: 1 },
      { text: '{"b":1}', line: 2 },
    ]);
  });

  it('reads CSV records under their header, typed by the collection', () => {
    const collection = { class: 'C', properties: [{ name: 'n', dataType: ['int'] }] };
    const rows = csv_rows('n,t', [{ text: '5,"a,b"', line: 2 }, { text: '7,c', line: 4 }], collection);
    expect(rows.map((r) => [r.line, r.properties])).toEqual([
      [2, { n: 5, t: 'a,b' }],
      [4, { n: 7, t: 'c' }],
    ]);
  });

  it.each([
    ['an exported object', '{"class":"Old","id":"u1","properties":{"a":1},"vector":[1,2],"vectors":{"v":[3]},"tenant":"t1","creationTimeUnix":5}',
      { properties: { a: 1 }, id: 'u1', vector: [1, 2], vectors: { v: [3] }, tenant: 't1' }],
    ['a flat object', '{"a":1,"b":"x"}', { properties: { a: 1, b: 'x' } }],
    ['an object without vectors', '{"id":"u2","properties":{"a":2},"vectors":{}}', { properties: { a: 2 }, id: 'u2' }],
    ['a broken line', '{"a":', { message: expect.stringMatching(/^Not JSON/) }],
    ['a list', '[1]', { message: 'The line is not a JSON object.' }],
  ])('reads JSON Lines: %s', (_, text, expected) => {
    expect(json_line_row({ text, line: 3 })).toEqual({ line: 3, text, ...expected });
  });

  it.each([
    ['data.jsonl', 'anything', true],
    ['data.NDJSON', '', true],
    ['data.txt', '{"a":1}', true],
    ['data.json', '{', false],
    ['data.json', '[{"a":1}]', false],
    ['data.csv', 'a,b', false],
  ])('%s starting with %j is JSON Lines: %s', (name, first, expected) => {
    expect(is_json_lines(name, first)).toBe(expected);
  });
});

describe('row ids', () => {
  const namespace = source_namespace('rows.csv', 1000);
  it('are the same for the same source and row, and differ otherwise', () => {
    expect(row_number_id(namespace, 1)).toBe(row_number_id(source_namespace('rows.csv', 1000), 1));
    const ids = new Set([row_number_id(namespace, 1), row_number_id(namespace, 2), row_number_id(source_namespace('rows.csv', 1001), 1), row_number_id(source_namespace('other.csv', 1000), 1)]);
    expect(ids.size).toBe(4);
    expect(row_number_id(namespace, 1)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
  it.each([
    ['a UUID is kept', 'C', 'A1B2C3D4-0000-4000-8000-000000000001', 'a1b2c3d4-0000-4000-8000-000000000001'],
    ['an empty key gives none', 'C', '', null],
    ['a missing key gives none', 'C', undefined, null],
  ])('key column: %s', (_, collection, value, expected) => {
    expect(key_id(collection, value)).toBe(expected);
  });
  it('key column: another value is hashed per collection, numbers and texts alike', () => {
    expect(key_id('C', 'sku-1')).toBe(key_id('C', 'sku-1'));
    expect(key_id('C', 'sku-1')).not.toBe(key_id('D', 'sku-1'));
    expect(key_id('C', 42)).toBe(key_id('C', '42'));
  });
});

describe('checkpoints', () => {
  it.each([
    ['in order', 0, [[0, 10], [10, 5]], [10, 15]],
    ['out of order', 0, [[10, 5], [15, 5], [0, 10]], [0, 0, 20]],
    ['from a resumed point', 100, [[120, 10], [100, 20]], [100, 130]],
  ])('confirm batches %s', (_, start, batches, expected) => {
    const confirmed = new ConfirmedRows(start);
    expect(batches.map(([first, count]) => confirmed.confirm(first!, count!))).toEqual(expected);
  });

  it('are kept per source and collection, and unreadable ones are ignored', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v), removeItem: (k: string) => void store.delete(k) };
    const source = { name: 'a.csv', size: 10, lastModified: 1 };
    const key = checkpoint_key(source, 'C');
    save_checkpoint(key, { rows: 500, id_column: 'sku' }, storage);
    expect(load_checkpoint(key, storage)).toEqual({ rows: 500, id_column: 'sku' });
    for (const other of [checkpoint_key({ ...source, size: 11 }, 'C'), checkpoint_key({ ...source, lastModified: 2 }, 'C'), checkpoint_key(source, 'D')]) {
      expect(load_checkpoint(other, storage)).toBeNull();
    }
    for (const kept of ['{', '{"rows":"5","id_column":""}', '{"rows":0,"id_column":""}', 'null']) {
      store.set(key, kept);
      expect(load_checkpoint(key, storage)).toBeNull();
    }
  });
});

describe('batch replies', () => {
  it('give a refusal per object in the order sent', () => {
    const reply = [
      { result: { status: 'SUCCESS' } },
      { result: { status: 'FAILED', errors: { error: [{ message: 'wrong type' }, { message: 'second' }] } } },
      { result: {} },
      { result: { status: 'FAILED' } },
    ];
    expect(read_batch_refusals(reply)).toEqual([null, 'wrong type; second', null, 'Refused without a message.']);
    expect(() => read_batch_refusals({ error: [] })).toThrow('The batch reply is not a JSON list.');
  });

  const stored = (id: string, properties: object = {}) => ({ class: 'C', id, properties, result: { status: 'SUCCESS' } });
  it.each([
    ['every object stored', [stored('a'), stored('b')], [null, null]],
    ['stored, as another server writes it', [{ ...stored('a'), deprecations: null }, { id: 'b', result: {} }], [null, null]],
    ['one refused', [stored('a'), { id: 'b', result: { status: 'FAILED', errors: { error: [{ message: 'wrong type' }] } } }], [null, 'wrong type']],
    ['a property that reads like a result', [stored('a', { note: '"result":{"status":"SUCCESS"}' }), { id: 'b', result: { status: 'FAILED' } }], [null, 'Refused without a message.']],
  ])('read from its text: %s', (_, reply, expected) => {
    expect(batch_refusals(JSON.stringify(reply), 2)).toEqual(expected);
  });
  it('read from its text: a result missing is an unexpected reply, also when every other object was stored', () => {
    expect(() => batch_refusals(JSON.stringify([stored('a')]), 2)).toThrow('the batch reply has 1 results for 2 objects');
  });
});

describe('a batch answered', () => {
  const batch = { lines: [12, 15, 16], texts: ['a', 'b', 'c'], unread: [{ line: 13, message: 'Not JSON', text: '{' }] };
  it.each([
    ['all accepted', [null, null, null], [[13, 'Not JSON', '{']]],
    ['some refused', ['wrong type', null, 'too long'], [[12, 'wrong type', 'a'], [13, 'Not JSON', '{'], [16, 'too long', 'c']]],
  ])('%s: its refused rows by source line, unreadable ones among them', (_, refusals, expected) => {
    expect(refused_rows(batch, refusals).map((r) => [r.line, r.message, r.text])).toEqual(expected);
  });
  it('covers the lines of what it sent and what it could not read', () => {
    expect(batch_lines(batch)).toEqual({ first_line: 12, last_line: 16 });
  });
});

describe('batch pacing', () => {
  it.each([
    ['quick replies grow the batches up to the most, then the number side by side', Array.from({ length: 6 }, () => ['answered', 100] as const), [2000, 6]],
    ['an ordinary reply keeps them', [['answered', 2000]], [500, 3]],
    ['slow replies take back the number side by side first', [...Array.from({ length: 6 }, () => ['answered', 100] as const), ['answered', 20_000]], [2000, 5]],
    ['slow replies shrink them down to the least', Array.from({ length: 8 }, () => ['answered', 20_000] as const), [20, 3]],
    ['a failure halves them and sends one at a time', [['failed', 0]], [250, 1]],
    ['an answer after a failure sends side by side again', [['failed', 0], ['answered', 2000]], [250, 3]],
  ] as const)('%s', (_, events, [rows, concurrency]) => {
    const pacing = new BatchPacing();
    for (const [event, ms] of events) {
      if (event === 'answered') pacing.answered(ms);
      else pacing.failed();
    }
    expect([pacing.rows, pacing.concurrency]).toEqual([rows, concurrency]);
  });
  it('waits longer after each failed attempt, at most 8 s', () => {
    expect([1, 2, 3, 4, 5, 9].map(retry_delay_ms)).toEqual([500, 1000, 2000, 4000, 8000, 8000]);
  });
});

describe('which files are streamed', () => {
  const MB = 1024 * 1024;
  it.each([
    ['small.csv', 1 * MB, false],
    ['large.csv', 5 * MB, true],
    ['large.txt', 5 * MB, true],
    ['large.json', 50 * MB, false],
    ['small.jsonl', 100, true],
    ['small.NDJSON', 100, true],
    ['download', null, true],
    ['data.json', null, false],
  ])('%s of %s bytes: %s', (name, size, expected) => {
    expect(streams({ name, size })).toBe(expected);
  });
  it.each([
    ['application/x-ndjson', 100, true],
    ['application/json', null, false],
    ['application/vnd.api+json', 50 * MB, false],
    ['text/csv', null, true],
  ])('a download of type %s and %s bytes: %s', (type, size, expected) => {
    expect(streams({ name: 'download', size, type })).toBe(expected);
  });
  it.each([
    ['rows.csv', 'a,b', 'csv'],
    ['rows.txt', '{"a":1}', 'lines'],
    ['export.jsonl', '{"a":', 'lines'],
  ])('%s starting with %j is read as %s', (name, first, expected) => {
    expect(source_format(name, first)).toBe(expected);
  });
  it.each([['[{"a":1},'], ['{'], ['  {"objects": [']])('a JSON document starting with %j is refused with a message', (first) => {
    expect(() => source_format('data.txt', first)).toThrow(JSON_DOCUMENT_MESSAGE);
  });
});
