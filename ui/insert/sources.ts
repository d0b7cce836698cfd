// Import sources: their names, and reading a file or a download as text in steps, with progress and a
// size limit, so that a large or endless source neither freezes the page nor exhausts its memory.

/** The largest source read, in bytes of UTF-8 text. */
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

/**
 * Reads a byte stream as UTF-8 text: a leading byte-order mark is dropped and invalid sequences become
 * U+FFFD. Fails with `TOO_LARGE_MESSAGE` as soon as more than `limit` bytes arrive (and stops the stream).
 */
export async function read_stream_text(
  stream: ReadableStream<Uint8Array>,
  total: number | null,
  on_progress: ReadProgress = () => undefined,
  limit = MAX_SOURCE_BYTES,
): Promise<string> {
  const reader = stream.getReader();
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  let received = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      received += value.byteLength;
      if (received > limit) throw new Error(TOO_LARGE_MESSAGE);
      parts.push(decoder.decode(value, { stream: true }));
      await on_progress(total !== null && total > 0 ? Math.min(1, received / total) : null);
    }
  } catch (failure) {
    await reader.cancel().catch(() => undefined);
    throw failure;
  } finally {
    reader.releaseLock();
  }
  parts.push(decoder.decode());
  return parts.join('');
}

/** Files up to this size are read whole, without progress. */
const WHOLE_FILE_BYTES = 16 * 1024 * 1024;

/** Reads a chosen file as UTF-8 text with progress; a file beyond the limit fails before it is read. */
export async function read_file_text(file: Blob, on_progress?: ReadProgress, limit = MAX_SOURCE_BYTES): Promise<string> {
  if (file.size > limit) throw new Error(TOO_LARGE_MESSAGE);
  // A small file is read in one go (the platform's reader also drops the byte-order mark); a large one in steps.
  if (file.size <= WHOLE_FILE_BYTES) return file.text();
  return read_stream_text(file.stream(), file.size, on_progress, limit);
}

/** What is read of a download: a stream when the reply offers one, else its text. */
interface DownloadReply {
  headers: { get(name: string): string | null };
  text(): Promise<string>;
  body?: unknown;
}

/** Reads a reply body as UTF-8 text with progress, within the limit. */
export async function read_reply_text(reply: DownloadReply, on_progress?: ReadProgress, limit = MAX_SOURCE_BYTES): Promise<string> {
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
  // A reply read whole (the desktop shell's) is limited by its length in characters.
  if (text.length > limit) throw new Error(TOO_LARGE_MESSAGE);
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** Characters examined to tell text from binary data. */
const SNIFF_LENGTH = 65536;

/**
 * Whether a decoded text looks like binary data rather than CSV or JSON: it holds a NUL character, or many
 * characters that were not UTF-8 or are control characters other than tab, line feed and carriage return.
 */
export function looks_binary(text: string): boolean {
  const sample = text.length > SNIFF_LENGTH ? text.slice(0, SNIFF_LENGTH) : text;
  let odd = 0;
  for (let i = 0; i < sample.length; i++) {
    const c = sample.charCodeAt(i);
    if (c === 0) return true;
    if (c === 0xfffd || (c < 32 && c !== 9 && c !== 10 && c !== 13) || c === 127) odd++;
  }
  return odd > 8 && odd * 100 > sample.length;
}
