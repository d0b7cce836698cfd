// Where a streamed import's batches come from: a worker that builds them from the source's bytes
// (batch_builder.worker.ts), so that reading, parsing and writing the JSON of a million rows leaves the
// page's thread free. The page hands the worker one chunk of bytes each time it asks, and asks for one
// batch at a time, so the memory held stays bounded whatever the source size. Where no worker can start
// (a host that refuses it), the same builder runs on the page's thread.

import { BatchBuilder, type BatchPlan, type BuiltBatch } from './batch_builder.ts';

/** Messages to the worker. */
export type ToBuilder =
  | { kind: 'start'; plan: BatchPlan }
  | { kind: 'bytes'; chunk: Uint8Array | null }
  | { kind: 'next'; rows: number };

/** Messages from the worker. */
export type FromBuilder =
  | { kind: 'ready' }
  | { kind: 'need' }
  | { kind: 'batch'; batch: BuiltBatch | null }
  | { kind: 'failed'; message: string };

export interface BatchFeed {
  /** The next batch of at most `rows` rows, null at the source's end; one request at a time. */
  next(rows: number): Promise<BuiltBatch | null>;
  /** Stops building and lets the source go. */
  close(): void;
}

/** How long a worker may take to start before the batches are built on the page's thread instead. */
const START_MS = 10_000;

/** Starts the worker; null when the host cannot run one. */
function start_worker(): Promise<Worker | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  let worker: Worker;
  try {
    worker = new Worker(new URL('./batch_builder.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return Promise.resolve(null);
  }
  // A worker whose script cannot load fails with an error event instead of its first message; a host
  // that gives neither in time is not waited for.
  return new Promise((resolve) => {
    const timer = setTimeout(() => settle(false), START_MS);
    const settle = (started: boolean) => {
      clearTimeout(timer);
      worker.removeEventListener('message', on_message);
      worker.removeEventListener('error', on_error);
      if (!started) worker.terminate();
      resolve(started ? worker : null);
    };
    const on_message = (event: MessageEvent<FromBuilder>) => {
      if (event.data.kind === 'ready') settle(true);
    };
    const on_error = (event: Event) => {
      event.preventDefault();
      settle(false);
    };
    worker.addEventListener('message', on_message);
    worker.addEventListener('error', on_error);
  });
}

/** The batches of `plan` built from the bytes of `source`, in a worker where one starts. */
export async function open_batch_feed(plan: BatchPlan, source: ReadableStream<Uint8Array>): Promise<BatchFeed> {
  const reader = source.getReader();
  let closed = false;
  const read = async (): Promise<Uint8Array | null> => {
    if (closed) return null;
    const { done, value } = await reader.read();
    return done ? null : value;
  };
  const release = () => {
    closed = true;
    void reader.cancel().catch(() => undefined);
  };

  const worker = await start_worker();
  if (worker === null) {
    const builder = new BatchBuilder(plan, read);
    return { next: (rows) => builder.next(rows), close: release };
  }

  const post = (message: ToBuilder, transfer: Transferable[] = []) => worker.postMessage(message, transfer);
  let waiting: { resolve: (batch: BuiltBatch | null) => void; reject: (failure: Error) => void } | null = null;
  const fail = (failure: Error) => {
    const w = waiting;
    waiting = null;
    w?.reject(failure);
  };
  worker.addEventListener('message', (event: MessageEvent<FromBuilder>) => {
    const message = event.data;
    if (message.kind === 'need') {
      read().then(
        (chunk) => post({ kind: 'bytes', chunk }, chunk ? [chunk.buffer] : []),
        (failure: unknown) => fail(failure instanceof Error ? failure : new Error(String(failure))),
      );
    } else if (message.kind === 'batch') {
      const w = waiting;
      waiting = null;
      w?.resolve(message.batch);
    } else if (message.kind === 'failed') fail(new Error(message.message));
  });
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    fail(new Error(`The import stopped: ${event.message || 'its worker failed'}.`));
  });
  post({ kind: 'start', plan });
  return {
    next: (rows) =>
      new Promise((resolve, reject) => {
        if (waiting !== null) throw new Error('One batch at a time');
        waiting = { resolve, reject };
        post({ kind: 'next', rows });
      }),
    close() {
      worker.terminate();
      release();
      fail(new DOMException('The import was stopped.', 'AbortError'));
    },
  };
}
