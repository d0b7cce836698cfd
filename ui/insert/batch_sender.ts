// Sending a streamed import's batch: again after a pause while the server is busy or unreachable, and
// the server's answer read as a refusal (or none) per object sent.

import { read_batch_refusals, unexpected } from '../database/replies.ts';
import { is_abort, type RunContext } from '../state/requests.ts';
import { status_message } from '../transport/failure.ts';
import { read_json } from '../transport/json.ts';
import type { BuiltBatch } from './batch_builder.ts';
import { retry_delay_ms, type BatchPacing } from './batch_pacing.ts';

/** Attempts of a batch the server could not take (busy, or the connection broke). */
const ATTEMPTS = 5;

export const now = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());

const wait = (ms: number, signal: AbortSignal): Promise<void> =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(signal.reason);
    }, { once: true });
  });

/** How the server writes the result of an object it stored. */
const STORED = '"result":{"status":"SUCCESS"}';

/** How many times `part` occurs in `text`. */
function occurrences(text: string, part: string): number {
  let count = 0;
  for (let at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + part.length)) count++;
  return count;
}

/**
 * The refusal of each of `count` objects in a batch reply. The reply repeats every object sent: one that
 * reports every object stored and no failure is recognised without reading it whole, which saves reading
 * the million objects of a large import back.
 */
export function batch_refusals(text: string, count: number): (string | null)[] {
  if (!text.includes('"FAILED"') && occurrences(text, STORED) === count && text.trimStart().startsWith('[')) return new Array<null>(count).fill(null);
  const refusals = read_batch_refusals(read_json(text));
  if (refusals.length !== count) throw unexpected(`the batch reply has ${refusals.length} results for ${count} objects`);
  return refusals;
}

/** Sends a batch to `path`; yields the refusal of each object sent, in order. */
export async function send_batch(db: RunContext, batch: BuiltBatch, pacing: BatchPacing, path: string): Promise<(string | null)[]> {
  const objects = batch.lines.length;
  if (objects === 0) return [];
  for (let attempt = 1; ; attempt++) {
    const started = now();
    let retry: unknown;
    try {
      const reply = await db.send({ method: 'POST', path, json_text: batch.body });
      const text = await reply.text();
      if (reply.ok) {
        const refusals = batch_refusals(text, objects);
        pacing.answered(now() - started);
        return refusals;
      }
      const failure = new Error(status_message(reply, text));
      if (reply.status !== 429 && reply.status < 500) throw failure;
      retry = failure;
    } catch (failure) {
      if (is_abort(failure) || db.run.signal.aborted || retry === undefined && !(failure instanceof TypeError)) throw failure;
      retry ??= failure;
    }
    if (attempt >= ATTEMPTS) throw retry;
    pacing.failed();
    await wait(retry_delay_ms(attempt), db.run.signal);
  }
}
