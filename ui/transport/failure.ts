// The text of a failure, as the error lines show it.

/** The failure's own message: an error's message, or a rejection text as it came; else the fallback. */
export function failure_message(failure: unknown, fallback: string): string {
  const text = failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : '';
  return text !== '' ? text : fallback;
}

/** The message of a reply whose status is outside 200 to 299. */
export function status_message(reply: { status: number; statusText: string }): string {
  return `Weaviate returned ${reply.status} ${reply.statusText}`;
}
