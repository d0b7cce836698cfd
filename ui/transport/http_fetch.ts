// Every HTTP request of the interface goes through `http_fetch`: remote HTTPS requests go
// through the desktop shell's native command when the page runs inside the shell; everything
// else goes through the page's own fetch.

import { read_native_reply, type NativeHttpRequest } from './records.ts';

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** What callers read of a reply, on either path. */
export interface HttpResponse {
  readonly ok: boolean;
  readonly status: number;
  readonly statusText: string;
  readonly headers: { get(name: string): string | null };
  text(): Promise<string>;
  json(): Promise<unknown>;
}

export interface HttpOptions {
  method?: string | null;
  headers?: unknown;
  body?: unknown;
  /** Ends the request: it then fails with an AbortError, on either path. */
  signal?: AbortSignal;
  /** The largest reply body accepted on the native path (imports pass their limit). */
  max_body_bytes?: number;
  /** A PEM file of certificate authorities the native path trusts beside the system's (a company's own CA). */
  ca_file?: string;
}

export type HttpTarget = string | URL | Request;

/** The transfer every request goes through: `http_fetch` in the page, a fake in tests. */
export type HttpFetch = (target: HttpTarget, options?: HttpOptions) => Promise<HttpResponse>;

let invoke_slot: Invoke | null = null;

export function is_native_shell(): boolean {
  return typeof window !== 'undefined' && window.__KESTRIN_IPC__ !== undefined;
}

/** Loads the bridge chunk once; a failed load leaves the slot empty so that a later call tries again. */
export async function load_native_invoke(): Promise<Invoke | null> {
  if (!is_native_shell()) return null;
  if (invoke_slot) return invoke_slot;
  const bridge = await import('./core.ts');
  invoke_slot = bridge.invoke;
  return invoke_slot;
}

const HTTPS = /^https:\/\//i;
const LOOPBACK = /^https?:\/\/(localhost|127\.0\.0\.1|\[::1\])(?::\d+)?/i;

/** Remote HTTPS: HTTPS and not beginning with a loopback host. */
export function needs_native_fetch(url: string): boolean {
  return HTTPS.test(url) && !LOOPBACK.test(url);
}

export function headers_to_map(headers: unknown): Record<string, string> {
  const map: Record<string, string> = {};
  if (!headers) return map;
  if (typeof Headers !== 'undefined' && headers instanceof Headers) {
    headers.forEach((value, name) => {
      map[name] = value;
    });
    return map;
  }
  if (Array.isArray(headers)) {
    for (const pair of headers) {
      if (Array.isArray(pair) && pair.length >= 2) map[String(pair[0])] = pair[1] as string;
    }
    return map;
  }
  if (typeof headers === 'object') {
    for (const [name, value] of Object.entries(headers)) map[name] = String(value);
  }
  return map;
}

export function body_to_text(body: unknown): string | undefined {
  if (body === undefined || body === null) return undefined;
  return typeof body === 'string' ? body : String(body);
}

function url_text(target: HttpTarget): string {
  if (typeof target === 'string') return target;
  if (target instanceof URL) return target.href;
  return target.url;
}

/** A reply read from a `NativeHttpResponse`; its body can be read once, as fetch's can. */
class NativeResponse implements HttpResponse {
  readonly ok: boolean;
  readonly headers: { get(name: string): string | null };
  private body_used = false;

  constructor(
    readonly status: number,
    readonly statusText: string,
    header_map: Record<string, string>,
    private readonly body: string,
  ) {
    this.ok = status >= 200 && status <= 299;
    const lower = new Map(Object.entries(header_map).map(([k, v]) => [k.toLowerCase(), v]));
    this.headers = { get: (name) => lower.get(name.toLowerCase()) ?? null };
  }

  async text(): Promise<string> {
    if (this.body_used) throw new TypeError('Body has already been consumed.');
    this.body_used = true;
    return this.body;
  }

  async json(): Promise<unknown> {
    return JSON.parse(await this.text());
  }
}

/** The failure of a request whose signal aborted, the same as the page's fetch gives. */
function abort_error(): DOMException {
  return new DOMException('The operation was aborted.', 'AbortError');
}

let request_count = 0;
/** An id for a native request, unique in this page: `native_http_cancel` names the request by it. */
function new_request_id(): string {
  request_count += 1;
  return globalThis.crypto?.randomUUID?.() ?? `request-${Date.now()}-${request_count}`;
}

/**
 * Invokes `native_http_fetch`; when `signal` aborts first, rejects at once with an AbortError and tells
 * the shell to abandon the transfer (its own rejection of the call is then ignored).
 */
function invoke_cancellable(invoke: Invoke, request: NativeHttpRequest, signal: AbortSignal | undefined): Promise<unknown> {
  if (!signal) return invoke('native_http_fetch', { request });
  if (signal.aborted) return Promise.reject(abort_error());
  const id = new_request_id();
  request.id = id;
  return new Promise((resolve, reject) => {
    const on_abort = () => {
      reject(abort_error());
      invoke('native_http_cancel', { id }).catch(() => {});
    };
    signal.addEventListener('abort', on_abort, { once: true });
    invoke('native_http_fetch', { request })
      .then(resolve, reject)
      .finally(() => signal.removeEventListener('abort', on_abort));
  });
}

/**
 * Reads a large reply's body from the address the shell gave for it. The shell serves it once: a second
 * read, or one after the shell dropped it, fails.
 */
async function read_reply_body(url: string, signal: AbortSignal | undefined): Promise<string> {
  try {
    const reply = await fetch(url, { signal, cache: 'no-store' });
    if (!reply.ok) throw new Error(`status ${reply.status}`);
    return await reply.text();
  } catch (e) {
    if (signal?.aborted) throw abort_error();
    throw new Error(`The reply's body could not be read from the desktop program (${e instanceof Error ? e.message : String(e)})`);
  }
}

/** Statuses that by HTTP carry no body. */
const NO_BODY = new Set([204, 205, 304]);

export async function http_fetch(target: HttpTarget, options?: HttpOptions): Promise<HttpResponse> {
  const url = url_text(target);
  const page_fetch = () => fetch(target, options as RequestInit | undefined);
  if (!needs_native_fetch(url)) return page_fetch();
  const invoke = await load_native_invoke();
  if (!invoke) return page_fetch();

  const request: NativeHttpRequest = {
    url,
    method: options?.method ?? 'GET',
    headers: headers_to_map(options?.headers),
  };
  const body = body_to_text(options?.body);
  if (body !== undefined) request.body = body;
  if (options?.max_body_bytes !== undefined) request.max_body_bytes = options.max_body_bytes;
  if (options?.ca_file) request.ca_file = options.ca_file;

  const reply = read_native_reply(await invoke_cancellable(invoke, request, options?.signal));
  if (reply.error !== undefined) throw new Error(reply.error);
  const status = reply.status;
  const text = reply.body_url !== undefined ? await read_reply_body(reply.body_url, options?.signal) : (reply.body ?? '');
  return new NativeResponse(status, reply.statusText, reply.headers, NO_BODY.has(status) ? '' : text);
}
