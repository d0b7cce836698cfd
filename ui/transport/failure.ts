// The text of a failure, as the error lines show it.

/** The failure's own message: an error's message, or a rejection text as it came; else the fallback. */
export function failure_message(failure: unknown, fallback: string): string {
  const text = failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : '';
  return text !== '' ? text : fallback;
}

// The standard reason phrases: a reply over HTTP/2 carries none, and the line should still say what the status means.
const REASON_PHRASES: Record<number, string> = {
  400: 'Bad Request', 401: 'Unauthorized', 402: 'Payment Required', 403: 'Forbidden', 404: 'Not Found',
  405: 'Method Not Allowed', 406: 'Not Acceptable', 407: 'Proxy Authentication Required', 408: 'Request Timeout',
  409: 'Conflict', 410: 'Gone', 411: 'Length Required', 412: 'Precondition Failed', 413: 'Content Too Large',
  414: 'URI Too Long', 415: 'Unsupported Media Type', 416: 'Range Not Satisfiable', 417: 'Expectation Failed',
  421: 'Misdirected Request', 422: 'Unprocessable Entity', 423: 'Locked', 424: 'Failed Dependency', 425: 'Too Early',
  426: 'Upgrade Required', 428: 'Precondition Required', 429: 'Too Many Requests', 431: 'Request Header Fields Too Large',
  451: 'Unavailable For Legal Reasons', 500: 'Internal Server Error', 501: 'Not Implemented', 502: 'Bad Gateway',
  503: 'Service Unavailable', 504: 'Gateway Timeout', 505: 'HTTP Version Not Supported', 506: 'Variant Also Negotiates',
  507: 'Insufficient Storage', 508: 'Loop Detected', 511: 'Network Authentication Required',
  300: 'Multiple Choices', 301: 'Moved Permanently', 302: 'Found', 303: 'See Other', 304: 'Not Modified',
  307: 'Temporary Redirect', 308: 'Permanent Redirect',
};

const is_record = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The server's own words in an error reply: every message of `{"error":[{"message"}]}` (the database's
 * error replies), or of `{"errors":[{"message"}]}` (GraphQL), joined by "; ", or the `message` of
 * `{"code","message"}` (its refusals before a handler runs: validation, authentication, routing). None
 * when the reply has none.
 */
export function server_message(text: string): string | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!is_record(value)) return null;
  const list = Array.isArray(value.error) ? value.error : Array.isArray(value.errors) ? value.errors : null;
  const messages = list
    ? list.map((item) => (is_record(item) ? item.message : undefined))
    : [value.message];
  const words = messages.filter((m): m is string => typeof m === 'string' && m.trim() !== '').map((m) => m.trim());
  return words.length > 0 ? words.join('; ') : null;
}

/** "{status} {reason}": the reply's reason phrase, or the standard one when it has none (HTTP/2); the status alone when neither is known. */
export function status_line(reply: { status: number; statusText: string }): string {
  const reason = reply.statusText.trim() !== '' ? reply.statusText : (REASON_PHRASES[reply.status] ?? '');
  return reason === '' ? String(reply.status) : `${reply.status} ${reason}`;
}

/**
 * The permission a refusal of a server with access control names, in short: "create_data (Collection:
 * Article)" of "... insufficient permissions to create_data [[Domain: data, Collection: Article, Tenant:
 * *, Object: *]]", without the domain and the fields any value fills. None when the message names none.
 */
export function missing_permission(message: string): string | null {
  const found = /insufficient permissions to (\w+)(?: \[\[([^\]]*)\]\])?/.exec(message);
  if (!found) return null;
  const fields = (found[2] ?? '')
    .split(', ')
    .filter((field) => field !== '' && !field.startsWith('Domain:') && !field.endsWith(': *'));
  return fields.length > 0 ? `${found[1]} (${fields.join(', ')})` : found[1]!;
}

/**
 * The message of a reply whose status is outside 200 to 299: "Weaviate returned {status} {statusText}",
 * the standard reason phrase when the reply has no text of its own, and ": {message}" after it when
 * `body` holds the server's message.
 */
export function status_message(reply: { status: number; statusText: string }, body = ''): string {
  const line = `Weaviate returned ${status_line(reply)}`;
  const message = server_message(body);
  if (message === null) return line;
  // A refusal names what the user lacks within its words; the line repeats it where it is seen at once.
  const missing = reply.status === 403 ? missing_permission(message) : null;
  return missing === null ? `${line}: ${message}` : `${line}: ${message}. Missing permission: ${missing}.`;
}
