// Import sources: their names, and reading a file or a download as text in steps, with progress and a
// size limit, so that a large or endless source neither freezes the page nor exhausts its memory. The
// bytes are decoded by their byte order mark, else as UTF-8 when valid, else as Windows-1252.

/** The largest source read, in bytes. */
export const MAX_SOURCE_BYTES = 128 * 1024 * 1024;
export const TOO_LARGE_MESSAGE = `The import source is larger than ${MAX_SOURCE_BYTES / 1024 / 1024} MB. Split it into smaller files.`;
export const BINARY_MESSAGE = 'The import source is not CSV or JSON text: it holds binary data.';

/** The display name of a URL source: the last path segment, decoded, else the host; "URL import" when it cannot be read. */
export function url_source_name(url_text: string): string {
  try {
    const url = new URL(url_text);
    const segments = url.pathname.split('/').filter((segment) => segment !== '');
    const last = segments[segments.length - 1];
    return last === undefined ? url.hostname : decodeURIComponent(last);
  } catch {
    return 'URL import';
  }
}

/** A source label without its "URL:" prefix, trimmed; "import" when nothing is left. */
export function source_display_name(label: string): string {
  const name = label.replace(/^url:\s*/i, '').trim();
  return name === '' ? 'import' : name;
}

/** Called with the share read so far (0 to 1), or null when the total is unknown; may pause the reader. */
export type ReadProgress = (fraction: number | null) => void | Promise<void>;

/** The encodings a source is read in. */
export type SourceEncoding = 'UTF-8' | 'UTF-16LE' | 'UTF-16BE' | 'Windows-1252';

/** A source's text and the encoding it was read in. */
export interface SourceText {
  text: string;
  encoding: SourceEncoding;
}

const BYTE_ORDER_MARKS: readonly [SourceEncoding, readonly number[]][] = [
  ['UTF-8', [0xef, 0xbb, 0xbf]],
  ['UTF-16LE', [0xff, 0xfe]],
  ['UTF-16BE', [0xfe, 0xff]],
];

/** The encoding a byte order mark at the start of the bytes names, or none. */
function byte_order_mark(chunks: readonly Uint8Array[]): SourceEncoding | null {
  const head: number[] = [];
  for (const chunk of chunks) {
    for (let i = 0; i < chunk.length && head.length < 3; i++) head.push(chunk[i]!);
    if (head.length === 3) break;
  }
  const found = BYTE_ORDER_MARKS.find(([, mark]) => mark.every((byte, i) => head[i] === byte));
  return found ? found[0] : null;
}

/** The bytes decoded in one encoding (a byte order mark dropped); `fatal` fails on invalid bytes instead of writing U+FFFD. */
function decode(chunks: readonly Uint8Array[], encoding: SourceEncoding, fatal = false): string {
  const decoder = new TextDecoder(encoding.toLowerCase(), { fatal });
  const parts = chunks.map((chunk) => decoder.decode(chunk, { stream: true }));
  parts.push(decoder.decode());
  return parts.join('');
}

/**
 * Decodes the bytes of a source: in the encoding its byte order mark names, else as UTF-8 when the bytes
 * are valid UTF-8, else as Windows-1252 (what spreadsheet programs on Windows write).
 */
export function decode_source(chunks: readonly Uint8Array[]): SourceText {
  const marked = byte_order_mark(chunks);
  if (marked !== null) return { text: decode(chunks, marked), encoding: marked };
  try {
    return { text: decode(chunks, 'UTF-8', true), encoding: 'UTF-8' };
  } catch {
    return { text: decode(chunks, 'Windows-1252'), encoding: 'Windows-1252' };
  }
}

/**
 * The text of a source that arrives in chunks, decoded as `decode_source` decodes a whole one, except that
 * the choice between UTF-8 and Windows-1252 is made on the first chunk: bytes that are not UTF-8 further on
 * fail with a message, since rows read before them may already be stored.
 */
export class StreamDecoder {
  private decoder: TextDecoder | null = null;
  private head: Uint8Array = new Uint8Array(0);
  private bytes = 0;
  encoding: SourceEncoding = 'UTF-8';

  /** The text of the next chunk (empty while a byte order mark may still be arriving). */
  push(chunk: Uint8Array): string {
    if (this.decoder === null) {
      const head = new Uint8Array(this.head.length + chunk.length);
      head.set(this.head);
      head.set(chunk, this.head.length);
      // Three bytes tell whether a byte order mark begins the source.
      if (head.length < 3) {
        this.head = head;
        return '';
      }
      this.head = new Uint8Array(0);
      return this.first(head);
    }
    return this.decode(chunk, false);
  }

  /** The text held back at the end of the source (an incomplete character, or a source shorter than three bytes). */
  end(): string {
    const text = this.decoder === null ? this.first(this.head) : '';
    return text + this.decode(undefined, true);
  }

  private first(head: Uint8Array): string {
    const marked = byte_order_mark([head]);
    if (marked !== null) {
      this.encoding = marked;
      this.decoder = new TextDecoder(marked.toLowerCase());
      return this.decode(head, false);
    }
    try {
      this.decoder = new TextDecoder('utf-8', { fatal: true });
      return this.decode(head, false);
    } catch {
      this.encoding = 'Windows-1252';
      this.decoder = new TextDecoder('windows-1252');
      this.bytes = 0;
      return this.decode(head, false);
    }
  }

  private decode(chunk: Uint8Array | undefined, last: boolean): string {
    if (this.decoder === null) return '';
    try {
      const text = this.decoder.decode(chunk, { stream: !last });
      this.bytes += chunk?.length ?? 0;
      return text;
    } catch {
      throw new Error(`${NOT_UTF8_MESSAGE} (after byte ${this.bytes.toLocaleString('en-US')})`);
    }
  }
}

export const NOT_UTF8_MESSAGE =
  'The import source starts as UTF-8 text but holds bytes that are not UTF-8 further on: save it in one encoding (UTF-8) and import it again';

/** The sentence of the import notice that names the encoding read; none for UTF-8, the usual one. */
export function encoding_notice(encoding: SourceEncoding): string {
  if (encoding === 'UTF-8') return '';
  if (encoding === 'Windows-1252') return 'Read as Windows-1252 because the text is not valid UTF-8.';
  return `Read as ${encoding} by its byte order mark.`;
}

/**
 * Reads a byte stream as text (`decode_source`). Fails with `TOO_LARGE_MESSAGE` as soon as more than
 * `limit` bytes arrive (and stops the stream).
 */
export async function read_stream_text(
  stream: ReadableStream<Uint8Array>,
  total: number | null,
  on_progress: ReadProgress = () => undefined,
  limit = MAX_SOURCE_BYTES,
): Promise<SourceText> {
  const reader = stream.getReader();
  // The bytes are kept until the end: whether they are UTF-8 is known only once all have arrived.
  const chunks: Uint8Array[] = [];
  let received = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      received += value.byteLength;
      if (received > limit) throw new Error(TOO_LARGE_MESSAGE);
      chunks.push(value);
      await on_progress(total !== null && total > 0 ? Math.min(1, received / total) : null);
    }
  } catch (failure) {
    await reader.cancel().catch(() => undefined);
    throw failure;
  } finally {
    reader.releaseLock();
  }
  return decode_source(chunks);
}

/** Files up to this size are read whole, without progress. */
const WHOLE_FILE_BYTES = 16 * 1024 * 1024;

/** Reads a chosen file as text with progress; a file beyond the limit fails before it is read. */
export async function read_file_text(file: Blob, on_progress?: ReadProgress, limit = MAX_SOURCE_BYTES): Promise<SourceText> {
  if (file.size > limit) throw new Error(TOO_LARGE_MESSAGE);
  // A small file is read in one go, a large one in steps.
  if (file.size <= WHOLE_FILE_BYTES) return decode_source([new Uint8Array(await file.arrayBuffer())]);
  return read_stream_text(file.stream(), file.size, on_progress, limit);
}

/** What is read of a download: a stream when the reply offers one, else its text. */
interface DownloadReply {
  headers: { get(name: string): string | null };
  text(): Promise<string>;
  body?: unknown;
}

/**
 * Reads a reply body as text with progress, within the limit. A reply without a stream (the desktop
 * shell's) arrives as text already decoded from UTF-8.
 */
export async function read_reply_text(reply: DownloadReply, on_progress?: ReadProgress, limit = MAX_SOURCE_BYTES): Promise<SourceText> {
  const length = Number(reply.headers.get('content-length') ?? '');
  const total = Number.isFinite(length) && length > 0 ? length : null;
  if (total !== null && total > limit) {
    if (reply.body instanceof ReadableStream) await reply.body.cancel().catch(() => undefined);
    throw new Error(TOO_LARGE_MESSAGE);
  }
  if (typeof ReadableStream !== 'undefined' && reply.body instanceof ReadableStream) {
    return read_stream_text(reply.body as ReadableStream<Uint8Array>, total, on_progress, limit);
  }
  const text = await reply.text();
  // A reply read whole is limited by its length in characters.
  if (text.length > limit) throw new Error(TOO_LARGE_MESSAGE);
  return { text: text.charCodeAt(0) === 0xfeff ? text.slice(1) : text, encoding: 'UTF-8' };
}

/** Characters examined to tell text from binary data. */
const SNIFF_LENGTH = 65536;

/**
 * Whether a decoded text looks like binary data rather than CSV or JSON: it holds a NUL character, or many
 * characters that could not be decoded or are control characters other than tab, line feed and carriage
 * return (C1 controls included: Windows-1252 reads its five unassigned bytes as those).
 */
export function looks_binary(text: string): boolean {
  const sample = text.length > SNIFF_LENGTH ? text.slice(0, SNIFF_LENGTH) : text;
  let odd = 0;
  for (let i = 0; i < sample.length; i++) {
    const c = sample.charCodeAt(i);
    if (c === 0) return true;
    if (c === 0xfffd || (c < 32 && c !== 9 && c !== 10 && c !== 13) || (c >= 127 && c <= 159)) odd++;
  }
  return odd > 8 && odd * 100 > sample.length;
}
