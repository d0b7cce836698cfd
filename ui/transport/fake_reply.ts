// For unit tests: a reply of the workbench's fetch with a text body.

import type { HttpResponse } from './http_fetch.ts';

/** A reply with `status`, a text `body`, a reason phrase and, when given, a content type. */
export function reply(status: number, body = '', statusText = '', content_type = ''): HttpResponse {
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText,
    headers: { get: (name) => (name.toLowerCase() === 'content-type' && content_type !== '' ? content_type : null) },
    text: async () => body,
    json: async () => JSON.parse(body),
  };
}
