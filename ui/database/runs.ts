// Runs: every request of a view belongs to a run of one channel (the view, or one card of it). Only the
// latest run of a channel may apply its reply or clear its busy flag, and only while the connection it
// started with is still the connected one. A cancelled run is abandoned: its request is aborted and
// nothing of it is applied.

import type { Store } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

export interface Run {
  readonly signal: AbortSignal;
  /** Still the latest run of its channel (it may clear its busy flag). */
  latest(): boolean;
  /** The latest run, not cancelled, and the connection unchanged since it started: its reply may be applied. */
  current(): boolean;
}

interface Channel {
  number: number;
  controller: AbortController;
}

const channels = new WeakMap<Store, Map<string, Channel>>();

function channel_map(store: Store): Map<string, Channel> {
  let map = channels.get(store);
  if (!map) channels.set(store, (map = new Map()));
  return map;
}

export interface RunOptions {
  /** A connect binds the connection itself, so its run does not depend on the one in place. */
  any_connection?: boolean;
  /** The run replaces the one in flight, whose work is abandoned at once (an import replaces an import). */
  abort_previous?: boolean;
}

export function start_run(wb: Workbench, channel: string, options: RunOptions = {}): Run {
  const map = channel_map(wb.store);
  const previous = map.get(channel);
  if (options.abort_previous) previous?.controller.abort();
  const number = (previous?.number ?? 0) + 1;
  const controller = new AbortController();
  map.set(channel, { number, controller });
  const connection = wb.store.get().connection;
  const latest = () => map.get(channel)?.number === number;
  return {
    signal: controller.signal,
    latest,
    current: () => latest() && !controller.signal.aborted && (options.any_connection === true || wb.store.get().connection === connection),
  };
}

/**
 * Ends the latest run of a channel: a later reply is dropped, and unless `abort` is false (a view reset
 * for another collection lets its request finish unseen) the request is aborted. The caller clears the
 * busy flag itself, so that the control is free at once whatever the transfer does.
 */
export function end_run(wb: Workbench, channel: string, { abort = true }: { abort?: boolean } = {}): void {
  const map = channel_map(wb.store);
  const running = map.get(channel);
  if (!running) return;
  if (abort) running.controller.abort();
  map.set(channel, { number: running.number + 1, controller: new AbortController() });
}

/** Whether a failure is the end of an aborted request rather than an error to show. */
export function is_abort(failure: unknown): boolean {
  return typeof failure === 'object' && failure !== null && (failure as { name?: unknown }).name === 'AbortError';
}
