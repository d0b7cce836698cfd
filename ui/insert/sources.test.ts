import { describe, expect, it } from 'vitest';
import { looks_binary, read_file_text, read_reply_text, read_stream_text, source_display_name, TOO_LARGE_MESSAGE, url_source_name } from './sources.ts';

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
    expect(text).toBe('a€\uFFFDb');
  });

  it('reports progress against the known total', async () => {
    const seen: (number | null)[] = [];
    const bytes = new TextEncoder().encode('a,b\n1,2\n');
    expect(await read_stream_text(stream_of([bytes.slice(0, 4), bytes.slice(4)]), bytes.length, (f) => void seen.push(f))).toBe('a,b\n1,2\n');
    expect(seen).toEqual([0.5, 1]);
  });

  it('reads a small file whole, without its byte-order mark', async () => {
    expect(await read_file_text(new Blob([new Uint8Array([0xef, 0xbb, 0xbf]), 'a,b\n', new Uint8Array([0xff])]))).toBe('a,b\n\uFFFD');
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
    expect(await read_reply_text(streamed)).toBe('[1]');
    const whole = { headers: { get: () => null }, text: async () => '\uFEFFab' };
    expect(await read_reply_text(whole)).toBe('ab');
    const long = { headers: { get: () => null }, text: async () => 'x'.repeat(11) };
    await expect(read_reply_text(long, undefined, 10)).rejects.toThrow(TOO_LARGE_MESSAGE);
    const announced = new Response('x', { headers: { 'content-length': '999' } });
    await expect(read_reply_text(announced, undefined, 10)).rejects.toThrow(TOO_LARGE_MESSAGE);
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
  ])('%j', (text, expected) => {
    expect(looks_binary(text)).toBe(expected);
  });
});
