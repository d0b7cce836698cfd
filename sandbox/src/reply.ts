// Replies in the real server's shapes: handler errors, framework errors and empty bodies.

import { encodeGo } from './gojson.js';

export interface Reply {
  status: number;
  body?: string | Buffer;
  contentType?: string;
  headers?: Record<string, string>;
}

export function json(status: number, value: unknown): Reply {
  return { status, body: encodeGo(value), contentType: 'application/json' };
}

/** Status only: no body and no Content-Type, as generated responders send them. */
export function empty(status: number): Reply {
  return { status };
}

/** A handler error: {"error":[{"message":...}]}. */
export function handlerError(status: number, message: string): Reply {
  return json(status, { error: [{ message }] });
}

/** A routing, auth or validation error: {"code":N,"message":...}; validation codes (600+) are sent as 422. */
export function frameworkError(code: number, message: string): Reply {
  return json(code >= 600 ? 422 : code, { code, message });
}
