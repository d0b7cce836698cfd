// How a view runs a request. Every request belongs to a run of one channel (the view, or one card of it).
// Only the latest run of a channel may apply its reply or clear its busy flag, and only while the
// connection it started with is still the connected one. A cancelled run is abandoned: its request is
// aborted and nothing of it is applied, and no error shows. A failure shows in the view's own error line.

import { call_database, call_database_json, NOT_CONNECTED_MESSAGE, send_request, type DatabaseRequest } from '../database/client.ts';
import type { Connection } from '../database/connection.ts';
import { failure_message } from '../transport/failure.ts';
import type { HttpResponse } from '../transport/http_fetch.ts';
import { session } from './session.ts';
import type { Part, Store } from './store.ts';
import type { Workbench } from './workbench.ts';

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

interface RunOptions {
  /** A connect binds the connection itself, so its run does not depend on the one in place. */
  any_connection?: boolean;
  /** The run replaces the one in flight, whose work is abandoned at once (an import replaces an import). */
  abort_previous?: boolean;
}

/** Starts a run of a channel; the run before it is no longer the latest. */
function start_run(wb: Workbench, channel: string, options: RunOptions = {}): Run {
  const map = channel_map(wb.store);
  const previous = map.get(channel);
  if (options.abort_previous) previous?.controller.abort();
  const number = (previous?.number ?? 0) + 1;
  const controller = new AbortController();
  map.set(channel, { number, controller });
  const connection = session(wb).connection;
  const latest = () => map.get(channel)?.number === number;
  return {
    signal: controller.signal,
    latest,
    current: () => latest() && !controller.signal.aborted && (options.any_connection === true || session(wb).connection === connection),
  };
}

/**
 * Ends the latest run of a channel: a later reply is dropped, and unless `abort` is false (a view reset
 * for another collection lets its request finish unseen) the request is aborted.
 */
function end_run(wb: Workbench, channel: string, { abort = true }: { abort?: boolean } = {}): void {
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

/** The keys of a part whose values are of type V. */
type KeysOf<S, V> = { [K in keyof S]-?: S[K] extends V ? (V extends S[K] ? K : never) : never }[keyof S];

/** A run's database: its connection, with the run's signal on every request. */
export interface RunContext {
  readonly connection: Connection;
  readonly run: Run;
  send(request: DatabaseRequest): Promise<HttpResponse>;
  call(request: DatabaseRequest): Promise<HttpResponse>;
  json<T>(request: DatabaseRequest, read: (value: unknown) => T): Promise<T>;
}

export interface RequestSpec<S extends object, T> {
  /** The view's part: the only part the run writes by itself. */
  part: Part<S>;
  /** The channel within the view (one card's save, say); runs of one channel replace each other. Default: the view's. */
  channel?: string;
  /** True while the latest run of the channel is in flight. */
  busy?: KeysOf<S, boolean>;
  /** The view's error line: emptied when the run starts, and given the failure's message. */
  error?: KeysOf<S, string>;
  /** What a failure without a message of its own says. */
  failure?: string;
  /** Written with the busy flag when the run starts. */
  start?: Partial<S>;
  /** The connection the run uses: the connected one by default; a connect binds its own. */
  connection?: Connection;
  /** The run does not end when the connected database changes (a connect, which changes it). */
  any_connection?: boolean;
  /** The run replaces the one in flight, whose work is abandoned at once (an import replaces an import). */
  abort_previous?: boolean;
  /** The requests; between steps, `context.run.current()` says whether to go on. */
  work(context: RunContext): Promise<T>;
  /** Applies the outcome; called only while the run is current. */
  apply?(value: T, context: RunContext): void;
  /** Shows a failure otherwise than in the error line; called only while the run is current. */
  failed?(message: string, failure: unknown): void;
  /** Clears a busy mark other than a flag (one card's among many) when the latest run of the channel ends. */
  settled?(): void;
}

/** The channel key of a view's run: channels of different views never meet. */
const channel_key = (part: Part<object>, channel = ''): string => (channel === '' ? part.name : `${part.name}/${channel}`);

/** Runs a view's request as its channel's latest run. */
export async function run_request<S extends object, T>(wb: Workbench, spec: RequestSpec<S, T>): Promise<void> {
  const run = start_run(wb, channel_key(spec.part, spec.channel), {
    any_connection: spec.any_connection === true,
    abort_previous: spec.abort_previous === true,
  });
  const opening: Partial<S> = { ...spec.start };
  if (spec.busy) Object.assign(opening, { [spec.busy]: true });
  if (spec.error) Object.assign(opening, { [spec.error]: '' });
  wb.store.write(spec.part, opening);
  try {
    // The connection is checked when the run first talks to the database: some runs need none (an import of a file).
    const bound = spec.connection ?? session(wb).connection;
    const connected = (): Connection => {
      if (!bound) throw new Error(NOT_CONNECTED_MESSAGE);
      return bound;
    };
    const request = (r: DatabaseRequest): DatabaseRequest => ({ ...r, signal: run.signal });
    const context: RunContext = {
      get connection() {
        return connected();
      },
      run,
      send: async (r) => send_request(wb, connected(), request(r)),
      call: async (r) => call_database(wb, connected(), request(r)),
      json: async (r, read) => call_database_json(wb, connected(), request(r), read),
    };
    const value = await spec.work(context);
    if (run.current()) spec.apply?.(value, context);
  } catch (failure) {
    if (is_abort(failure) || !run.current()) return;
    const message = failure_message(failure, spec.failure ?? 'Request failed');
    if (spec.failed) spec.failed(message, failure);
    else if (spec.error) wb.store.write(spec.part, { [spec.error]: message } as Partial<S>);
  } finally {
    if (run.latest()) {
      if (spec.busy) wb.store.write(spec.part, { [spec.busy]: false } as Partial<S>);
      spec.settled?.();
    }
  }
}

/** Ends a view's run in flight: nothing of it is applied, no error shows, and its busy flag clears at once. */
export function cancel_request<S extends object>(wb: Workbench, part: Part<S>, { channel, busy }: { channel?: string; busy?: KeysOf<S, boolean> } = {}): void {
  end_run(wb, channel_key(part, channel));
  if (busy) wb.store.write(part, { [busy]: false } as Partial<S>);
}

/** Lets a view's request in flight finish unseen: its reply is dropped (a reset for another collection). */
export function drop_request(wb: Workbench, part: Part<object>, channel?: string): void {
  end_run(wb, channel_key(part, channel), { abort: false });
}
