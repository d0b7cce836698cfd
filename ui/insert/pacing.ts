// Long imports run in slices of a few milliseconds on the page's one thread; between slices the page
// draws and handles input, and the insert view shows how far the import has come.

import { insert_part, type ImportProgress } from './insert_state.ts';
import type { Store } from '../state/store.ts';

/** The longest slice of work between two yields to the page. */
const SLICE_MS = 10;
/** How often the progress shown is refreshed. */
const REPORT_MS = 200;

const now = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/** Lets the page run its other tasks (drawing, input) before going on. */
export function next_task(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (scheduler && typeof scheduler.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Imports running per store; the progress line belongs to them together. */
const running = new WeakMap<Store, number>();

export interface Pacer {
  /** Names the phase now running; shown at once. */
  phase(name: string, fraction?: number | null): void;
  /** Called often during a phase: yields to the page when the slice is used up, and refreshes the progress now and then. */
  pause(fraction: number | null): Promise<void>;
  /** Ends this import's part in the progress line. */
  end(): void;
}

export function start_pacer(store: Store): Pacer {
  running.set(store, (running.get(store) ?? 0) + 1);
  let slice_start = now();
  let last_report = 0;
  let current = '';
  let ended = false;
  const report = (progress: ImportProgress) => {
    last_report = now();
    store.write(insert_part, { import_progress: progress });
  };
  return {
    phase(name, fraction = null) {
      current = name;
      if (!ended) report({ phase: name, fraction });
    },
    async pause(fraction) {
      const t = now();
      if (t - slice_start < SLICE_MS) return;
      if (!ended && t - last_report >= REPORT_MS) report({ phase: current, fraction });
      await next_task();
      slice_start = now();
    },
    end() {
      if (ended) return;
      ended = true;
      const left = (running.get(store) ?? 1) - 1;
      running.set(store, left);
      if (left === 0) store.write(insert_part, { import_progress: null });
    },
  };
}

/** A pacer that never yields and shows nothing (for callers that run without a page). */
export const quiet_pacer: Pacer = { phase: () => undefined, pause: async () => undefined, end: () => undefined };

/**
 * The size of the batches a streamed import sends, and how many go at once, adjusted to the server's
 * replies: a quick reply grows the next batches, a slow one shrinks them, a failure halves them and
 * sends one at a time until a batch goes through again.
 */
export class BatchPacing {
  static readonly FIRST_ROWS = 500;
  static readonly MIN_ROWS = 20;
  static readonly MAX_ROWS = 4000;
  /** The most source text one batch carries, whatever its row count (rows with long vectors). */
  static readonly MAX_CHARS = 8 * 1024 * 1024;
  static readonly CONCURRENCY = 3;
  /** Replies quicker than this grow the batches; slower than `SLOW_MS` shrink them. */
  static readonly QUICK_MS = 700;
  static readonly SLOW_MS = 4000;

  rows = BatchPacing.FIRST_ROWS;
  concurrency = BatchPacing.CONCURRENCY;

  /** A batch answered after `ms` milliseconds. */
  answered(ms: number): void {
    if (ms < BatchPacing.QUICK_MS) this.rows = Math.min(BatchPacing.MAX_ROWS, this.rows * 2);
    else if (ms > BatchPacing.SLOW_MS) this.rows = Math.max(BatchPacing.MIN_ROWS, Math.floor(this.rows / 2));
    this.concurrency = BatchPacing.CONCURRENCY;
  }

  /** A batch failed (the server was busy, or the connection broke) and will be sent again. */
  failed(): void {
    this.rows = Math.max(BatchPacing.MIN_ROWS, Math.floor(this.rows / 2));
    this.concurrency = 1;
  }
}

/** The wait before attempt `attempt` (from 1) of a batch that failed: 0.5 s, 1 s, 2 s, ... at most 8 s. */
export const retry_delay_ms = (attempt: number): number => Math.min(8000, 500 * 2 ** (attempt - 1));
