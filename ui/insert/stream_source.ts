// The source of a streamed import: a chosen file or a download, opened as a stream of bytes each time it
// is read (for the preview, then for each run), with what names it for its checkpoint and its row ids.

import type { HttpFetch, HttpResponse } from '../transport/http_fetch.ts';
import { status_line } from '../transport/failure.ts';
import type { SourceIdentity } from './checkpoint.ts';
import { MAX_SOURCE_BYTES } from './sources.ts';

export interface StreamSource extends SourceIdentity {
  /** The name shown, and the one a file of refused rows is named after. */
  label: string;
  /** Bytes, when known (a download without a length has none). */
  bytes: number | null;
  open(signal: AbortSignal): Promise<ReadableStream<Uint8Array>>;
}

export function file_source(file: File): StreamSource {
  return { label: file.name, name: file.name, size: file.size, lastModified: file.lastModified, bytes: file.size, open: async () => file.stream() };
}

/** A reply's body as a stream of bytes; a reply the desktop program read whole arrives as text. */
export async function reply_stream(reply: HttpResponse): Promise<ReadableStream<Uint8Array>> {
  const body = (reply as { body?: unknown }).body;
  if (typeof ReadableStream !== 'undefined' && body instanceof ReadableStream) return body as ReadableStream<Uint8Array>;
  return new Blob([await reply.text()]).stream();
}

/** The length a reply announces, else null. */
export function reply_length(reply: HttpResponse): number | null {
  const length = Number(reply.headers.get('content-length') ?? '');
  return Number.isSafeInteger(length) && length > 0 ? length : null;
}

/** Downloads a URL for an import; a status other than 2xx fails with the server's status line. */
export async function download(fetch: HttpFetch, url: string, signal: AbortSignal): Promise<HttpResponse> {
  // The desktop program reads a remote reply whole before the page sees it: its limit bounds that copy.
  const reply = await fetch(url, { method: 'GET', signal, max_body_bytes: MAX_SOURCE_BYTES });
  if (!reply.ok) {
    const body = (reply as { body?: unknown }).body;
    if (typeof ReadableStream !== 'undefined' && body instanceof ReadableStream) void body.cancel().catch(() => undefined);
    throw new Error(`Import URL returned ${status_line(reply)}`);
  }
  return reply;
}

/** The start of a byte stream (until more than `limit` bytes or its end), and the whole stream: the start again, then the rest. */
export async function read_head(stream: ReadableStream<Uint8Array>, limit: number): Promise<{ head: Uint8Array[]; complete: boolean; whole: ReadableStream<Uint8Array> }> {
  const reader = stream.getReader();
  const head: Uint8Array[] = [];
  let bytes = 0;
  let complete = false;
  while (bytes <= limit) {
    const { done, value } = await reader.read();
    if (done) {
      complete = true;
      break;
    }
    head.push(value);
    bytes += value.length;
  }
  let replayed = 0;
  const whole = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (replayed < head.length) return controller.enqueue(head[replayed++]!);
      const { done, value } = complete ? { done: true } : await reader.read();
      if (done || value === undefined) controller.close();
      else controller.enqueue(value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
  return { head, complete, whole };
}

/**
 * A download as a source. `first` is the body of the reply already in hand, read by the first opening;
 * every later one downloads the URL again. Its identity is the URL, the length and the time of change the
 * server gives.
 */
export function url_source(fetch: HttpFetch, url: string, label: string, reply: HttpResponse, first: ReadableStream<Uint8Array>): StreamSource {
  let unread: ReadableStream<Uint8Array> | null = first;
  const changed = Date.parse(reply.headers.get('last-modified') ?? '');
  const bytes = reply_length(reply);
  return {
    label,
    name: url,
    size: bytes ?? -1,
    lastModified: Number.isFinite(changed) ? changed : 0,
    bytes,
    async open(signal) {
      const stream = unread ?? (await reply_stream(await download(fetch, url, signal)));
      unread = null;
      return stream;
    },
  };
}
