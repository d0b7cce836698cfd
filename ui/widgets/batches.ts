// Long lists (thousands of collections) drawn a batch per task, so that the page takes input and paints
// between batches. Each batch is sized from the time the one before it took, so that drawing one takes
// about BATCH_BUDGET_MS on a fast machine and a slow one alike: no task grows into a long one.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

/** The script time one batch may take; a task over 50 ms keeps the page from answering input. */
export const BATCH_BUDGET_MS = 16;
const FIRST_BATCH = 10;
const SMALLEST_BATCH = 10;
const LARGEST_BATCH = 2000;

/** The next batch's size, from the size of the last one and the time it took. */
export function next_batch_size(size: number, took_ms: number): number {
  const paced = Math.round((size * BATCH_BUDGET_MS) / Math.max(took_ms, 1));
  // Grow at most twofold at a time: one fast batch says little of the next (which may meet a garbage
  // collection, or code not yet compiled).
  return Math.min(LARGEST_BATCH, size * 2, Math.max(SMALLEST_BATCH, paced));
}

/**
 * How many of `total` entries are drawn: `first` in the task that brings a new `key`, then one batch more
 * per task until all are. A new key (a new list, new counts) starts over.
 */
export function use_batches(key: unknown, total: number, first: number): number {
  const [drawn, set_drawn] = useState({ key, upto: first });
  const pace = useRef({ size: FIRST_BATCH, started: 0 });
  const upto = drawn.key === key ? drawn.upto : first;
  // Runs right after the batch is put into the page, before the browser lays it out: the script time.
  useLayoutEffect(() => {
    const p = pace.current;
    if (p.started === 0) return;
    p.size = next_batch_size(p.size, performance.now() - p.started);
    p.started = 0;
  }, [key, upto]);
  useEffect(() => {
    if (upto >= total) return;
    const timer = setTimeout(() => {
      pace.current.started = performance.now();
      set_drawn({ key, upto: upto + pace.current.size });
    }, 0);
    return () => clearTimeout(timer);
  }, [key, upto, total]);
  return upto;
}
