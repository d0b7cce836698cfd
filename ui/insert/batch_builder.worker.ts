// The worker that builds a streamed import's batches (batch_builder.ts) off the page's thread. The page
// starts it with the plan, answers each request for bytes with the next chunk of the source, and asks for
// one batch at a time.

import { BatchBuilder } from './batch_builder.ts';
import type { ToBuilder, FromBuilder } from './batch_feed.ts';

const post = (message: FromBuilder, transfer: Transferable[] = []) => (self as unknown as Worker).postMessage(message, transfer);

let builder: BatchBuilder | null = null;
let bytes_wanted: ((chunk: Uint8Array | null) => void) | null = null;

const read = (): Promise<Uint8Array | null> =>
  new Promise((resolve) => {
    bytes_wanted = resolve;
    post({ kind: 'need' });
  });

self.addEventListener('message', (event: MessageEvent<ToBuilder>) => {
  const message = event.data;
  if (message.kind === 'start') builder = new BatchBuilder(message.plan, read);
  else if (message.kind === 'bytes') {
    const resolve = bytes_wanted;
    bytes_wanted = null;
    resolve?.(message.chunk);
  } else if (builder !== null) {
    builder.next(message.rows).then(
      (batch) => post({ kind: 'batch', batch }),
      (failure: unknown) => post({ kind: 'failed', message: failure instanceof Error ? failure.message : String(failure) }),
    );
  }
});

post({ kind: 'ready' });
