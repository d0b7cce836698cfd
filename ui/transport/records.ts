// The two records that cross the desktop shell's command bridge.

/** The one argument of `native_http_fetch`, under the key "request". */
export interface NativeHttpRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** Left out when there is no body. */
  body?: string | null;
  /** The page's id of this request; `native_http_cancel` with the same id abandons it. */
  id?: string;
  /** The largest reply body accepted; past it the request fails. */
  max_body_bytes?: number;
  /** A PEM file of certificate authorities trusted beside the system's store; left out when none. */
  ca_file?: string;
}

/**
 * The result of `native_http_fetch`. `error` is present only when the request failed. A large body comes
 * apart from the record: instead of `body`, `body_url` names where the page reads it, once, from the shell.
 */
export interface NativeHttpResponse {
  ok: boolean;
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body?: string;
  body_url?: string;
  error?: string;
}

/** The bridge object the desktop shell defines on the page before any script runs. */
export interface KestrinIpc {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  // eslint-disable-next-line no-var
  var __KESTRIN_IPC__: KestrinIpc | undefined;
}

const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const bridge_fault = (what: string): Error => new Error(`Unexpected reply from the desktop program: ${what}.`);

/**
 * Reads the shell's answer to `native_http_fetch`: a failure when it names one, else a status with its
 * headers and a body or the address of one. Anything else fails with what was wrong.
 */
export function read_native_reply(value: unknown): NativeHttpResponse {
  if (!is_record(value)) throw bridge_fault('the reply is not an object');
  if (typeof value.error === 'string') return { ok: false, status: 0, statusText: '', headers: {}, error: value.error };
  const { status, statusText, headers, body, body_url } = value;
  if (typeof status !== 'number' || !Number.isInteger(status)) throw bridge_fault('the status is not a number');
  if (headers !== undefined && headers !== null && (!is_record(headers) || Object.values(headers).some((v) => typeof v !== 'string'))) {
    throw bridge_fault('the headers are not texts');
  }
  if (body !== undefined && body !== null && typeof body !== 'string') throw bridge_fault('the body is not a text');
  if (body_url !== undefined && typeof body_url !== 'string') throw bridge_fault('the body address is not a text');
  return {
    ok: status >= 200 && status <= 299,
    status,
    statusText: typeof statusText === 'string' ? statusText : '',
    headers: (headers ?? {}) as Record<string, string>,
    ...(typeof body === 'string' ? { body } : {}),
    ...(typeof body_url === 'string' ? { body_url } : {}),
  };
}
