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
