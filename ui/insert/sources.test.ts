import { describe, expect, it } from 'vitest';
import {
  decode_source, encoding_notice, looks_binary, read_file_text, read_reply_text, read_stream_text, source_display_name, TOO_LARGE_MESSAGE, url_source_name,
} from './sources.ts';

describe('url_source_name', () => {
  it.each([
    ['https://example.org/files/My%20Data.json?token=1#top', 'My Data.json'],
    ['https://example.org/a/b/', 'b'],
    ['https://example.org', 'example.org'],
    ['https://example.org/', 'example.org'],
    ['https://example.org//', 'example.org'],
    ['https://example.org/?q=data.csv', 'example.org'],
    ['https://example.org/x/%E2%82%AC.csv', '€.csv'],
    ['https://example.org/x/bad%E2.csv', 'URL import'],
    ['https://example.org/x/%zz', 'URL import'],
    ['not a url', 'URL import'],
    ['http://LOCALHOST:8080', 'localhost'],
  ])('%s', (url, name) => {
    expect(url_source_name(url)).toBe(name);
  });
});

describe('source_display_name', () => {
  it.each([
    ['URL: data.json', 'data.json'],
    ['url:data.json', 'data.json'],
    ['Url:   \t spaced.csv  ', 'spaced.csv'],
    ['products.csv', 'products.csv'],
    ['  products.csv ', 'products.csv'],
    ['URL:', 'import'],
    ['', 'import'],
    ['   ', 'import'],
    ['my URL: x', 'my URL: x'],
    ['URLs.csv', 'URLs.csv'],
  ])('%j', (label, name) => {
    expect(source_display_name(label)).toBe(name);
  });
});

const stream_of = (chunks: Uint8Array[]) =>
  new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });

describe('reading sources', () => {
  it('drops a leading byte-order mark, keeps a split character whole and replaces invalid bytes', async () => {
    const euro = new TextEncoder().encode('€');
    const text = await read_stream_text(stream_of([new Uint8Array([0xef, 0xbb, 0xbf, 0x61]), euro.slice(0, 1), euro.slice(1), new Uint8Array([0xff, 0x62])]), null);
    expect(text).toEqual({ text: 'a€\uFFFDb', encoding: 'UTF-8' });
  });

  it('reports progress against the known total', async () => {
    const seen: (number | null)[] = [];
    const bytes = new TextEncoder().encode('a,b\n1,2\n');
    expect((await read_stream_text(stream_of([bytes.slice(0, 4), bytes.slice(4)]), bytes.length, (f) => void seen.push(f))).text).toBe('a,b\n1,2\n');
    expect(seen).toEqual([0.5, 1]);
  });

  it('reads a small file whole, without its byte-order mark', async () => {
    expect(await read_file_text(new Blob([new Uint8Array([0xef, 0xbb, 0xbf]), 'a,b\n', new Uint8Array([0xff])]))).toEqual({ text: 'a,b\n\uFFFD', encoding: 'UTF-8' });
    expect(await read_file_text(new Blob(['caf', new Uint8Array([0xe9])]))).toEqual({ text: 'café', encoding: 'Windows-1252' });
  });

  it('stops an endless stream at the limit and cancels it', async () => {
    let pulled = 0;
    let cancelled = false;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled++;
        controller.enqueue(new Uint8Array(1000).fill(0x61));
      },
      cancel() {
        cancelled = true;
      },
    });
    await expect(read_stream_text(endless, null, undefined, 10_000)).rejects.toThrow(TOO_LARGE_MESSAGE);
    expect(cancelled).toBe(true);
    expect(pulled).toBeLessThan(20);
  });

  it('refuses a file beyond the limit before reading it', async () => {
    await expect(read_file_text(new Blob(['x'.repeat(20)]), undefined, 10)).rejects.toThrow(TOO_LARGE_MESSAGE);
  });

  it('reads a reply by its stream, or by its text when it has none', async () => {
    const streamed = new Response('\uFEFF[1]', { headers: { 'content-length': '7' } });
    expect(await read_reply_text(streamed)).toEqual({ text: '[1]', encoding: 'UTF-8' });
    const latin = new Response(new Uint8Array([0x41, 0xfc]));
    expect(await read_reply_text(latin)).toEqual({ text: 'Aü', encoding: 'Windows-1252' });
    const whole = { headers: { get: () => null }, text: async () => '\uFEFFab' };
    expect(await read_reply_text(whole)).toEqual({ text: 'ab', encoding: 'UTF-8' });
    const long = { headers: { get: () => null }, text: async () => 'x'.repeat(11) };
    await expect(read_reply_text(long, undefined, 10)).rejects.toThrow(TOO_LARGE_MESSAGE);
    const announced = new Response('x', { headers: { 'content-length': '999' } });
    await expect(read_reply_text(announced, undefined, 10)).rejects.toThrow(TOO_LARGE_MESSAGE);
  });
});

describe('decode_source', () => {
  const bytes = (...parts: (string | number[])[]) => parts.map((p) => (typeof p === 'string' ? new TextEncoder().encode(p) : new Uint8Array(p)));
  it.each<[string, Uint8Array[], string, string]>([
    ['UTF-8', bytes('caf\u00e9 \u20ac'), 'café €', 'UTF-8'],
    ['UTF-8 with a character split between chunks', [new Uint8Array([0x61, 0xc3]), new Uint8Array([0xa9])], 'aé', 'UTF-8'],
    ['UTF-8 by its byte order mark, invalid bytes replaced', bytes([0xef, 0xbb, 0xbf], 'a', [0xe9]), 'a\uFFFD', 'UTF-8'],
    ['not UTF-8: Windows-1252', bytes('Jos', [0xe9, 0x2c, 0x4d, 0xfc, 0x6c, 0x6c, 0x65, 0x72, 0x2c, 0x80, 0x35, 0x2c, 0x93, 0x71, 0x94]), 'José,Müller,€5,“q”', 'Windows-1252'],
    ['Windows-1252 after a long UTF-8-looking start', bytes('a'.repeat(100_000), [0xe0, 0x20]), 'a'.repeat(100_000) + 'à ', 'Windows-1252'],
    ['UTF-16LE by its byte order mark', bytes([0xff, 0xfe, 0x61, 0x00, 0xe9, 0x00]), 'aé', 'UTF-16LE'],
    ['UTF-16BE by its byte order mark, split between chunks', bytes([0xfe], [0xff, 0x00, 0x61, 0x20, 0xac]), 'a€', 'UTF-16BE'],
    ['nothing', [], '', 'UTF-8'],
  ])('%s', (_, chunks, text, encoding) => {
    expect(decode_source(chunks)).toEqual({ text, encoding });
  });

  it('a long Windows-1252 text is text, binary data stays binary', () => {
    const row = [0x4a, 0x6f, 0x73, 0xe9, 0x2c, 0x4d, 0xfc, 0x6c, 0x6c, 0x65, 0x72, 0x0a];
    const latin = decode_source([new Uint8Array(Array.from({ length: 10_000 }, () => row).flat())]);
    expect([latin.encoding, looks_binary(latin.text)]).toEqual(['Windows-1252', false]);
    const png = decode_source([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52])]);
    expect(looks_binary(png.text)).toBe(true);
    // Random bytes without a NUL: decoded as Windows-1252, still binary by their control characters.
    let seed = 7;
    const noise = new Uint8Array(4096).map(() => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) % 255) + 1);
    expect(looks_binary(decode_source([noise]).text)).toBe(true);
  });

  it.each([
    ['UTF-8', ''],
    ['Windows-1252', 'Read as Windows-1252 because the text is not valid UTF-8.'],
    ['UTF-16LE', 'Read as UTF-16LE by its byte order mark.'],
  ] as const)('the notice for %s', (encoding, notice) => {
    expect(encoding_notice(encoding)).toBe(notice);
  });
});

describe('looks_binary', () => {
  it.each([
    ['title,year\nA,1', false],
    ['{"a": "\u00e9\u4e2d"}', false],
    ['a\tb\r\nc', false],
    ['PNG\u0000\u0001', true],
    ['\uFFFD'.repeat(20) + 'x'.repeat(100), true],
    ['\uFFFD'.repeat(5) + 'x'.repeat(100), false],
    ['\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\u000b\u000c', true],
    ['\u0081\u008d\u008f\u0090\u009d\u0081\u008d\u008f\u0090\u009d', true],
  ])('%j', (text, expected) => {
    expect(looks_binary(text)).toBe(expected);
  });
});
