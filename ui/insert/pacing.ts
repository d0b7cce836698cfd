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
