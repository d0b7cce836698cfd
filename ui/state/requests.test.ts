import { describe, expect, it } from 'vitest';
import { bind_connection } from '../database/connection.ts';
import { NOT_CONNECTED_MESSAGE } from '../database/client.ts';
import { reply } from '../transport/fake_reply.ts';
import type { HttpOptions, HttpResponse } from '../transport/http_fetch.ts';
import { cancel_request, run_request } from './requests.ts';
import { session_part } from './session.ts';
import { create_store, define_part } from './store.ts';
import type { Workbench } from './workbench.ts';

interface ViewState {
  busy: boolean;
  error: string;
  shown: string;
}

const view = define_part<ViewState>('view', () => ({ busy: false, error: '', shown: '' }));
const other = define_part<{ error: string }>('other', () => ({ error: '' }));

/** A workbench whose every request waits until the test answers it. */
function workbench(connected = true) {
  const pending: { path: string; options?: HttpOptions; answer: (r: HttpResponse | Error) => void }[] = [];
  const wb: Workbench = {
    store: create_store(),
    views: {},
    provider: () => ({ provider_api_key: '', provider_base_url: '' }),
    fetch: (target, options) =>
      new Promise((resolve, reject) => {
        const answer = (r: HttpResponse | Error) => (r instanceof Error ? reject(r) : resolve(r));
        pending.push({ path: new URL(String(target)).pathname, options, answer });
        options?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      }),
  };
  if (connected) wb.store.write(session_part, { connection: bind_connection({ endpoint_text: 'http://db:8080', connection_type: 'local', api_key: '' }) });
  return { wb, pending };
}

/** Runs a request of the view that shows the text of its reply. */
const show = (wb: Workbench, path: string) =>
  run_request(wb, {
    part: view,
    busy: 'busy',
    error: 'error',
    failure: 'Loading failed',
    work: async (db) => (await db.call({ path })).text(),
    apply: (text) => wb.store.write(view, { shown: text }),
  });

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('run_request', () => {
  it.each([
    {
      case: 'a newer run wins, whatever order the replies come in',
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        const first = show(wb, '/v1/first');
        const second = show(wb, '/v1/second');
        pending[1]!.answer(reply(200, 'second'));
        await second;
        pending[0]!.answer(reply(200, 'first'));
        await first;
      },
      end: { busy: false, error: '', shown: 'second' },
    },
    {
      case: 'an older run that fails after a newer one started shows nothing',
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        const first = show(wb, '/v1/first');
        const second = show(wb, '/v1/second');
        pending[0]!.answer(reply(500, '', 'Internal Server Error'));
        await first;
        expect(wb.store.read(view).busy).toBe(true);
        pending[1]!.answer(reply(200, 'second'));
        await second;
      },
      end: { busy: false, error: '', shown: 'second' },
    },
    {
      case: 'a cancel frees the view at once, aborts the request, applies nothing and shows no error',
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        const running = show(wb, '/v1/objects');
        cancel_request(wb, view, { busy: 'busy' });
        expect(wb.store.read(view).busy).toBe(false);
        expect(pending[0]!.options?.signal?.aborted).toBe(true);
        pending[0]!.answer(reply(200, 'late'));
        await running;
      },
      end: { busy: false, error: '', shown: '' },
    },
    {
      case: 'a reconnect drops the reply of the database before',
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        const running = show(wb, '/v1/objects');
        wb.store.write(session_part, { connection: bind_connection({ endpoint_text: 'http://other:8080', connection_type: 'local', api_key: '' }) });
        pending[0]!.answer(reply(200, 'from before'));
        await running;
      },
      end: { busy: false, error: '', shown: '' },
    },
    {
      case: "a failure fills the view's own error line, with the server's reason",
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        wb.store.write(view, { error: 'old' });
        const running = show(wb, '/v1/objects');
        expect(wb.store.read(view).error).toBe('');
        pending[0]!.answer(reply(422, '{"error":[{"message":"no such property"}]}', 'Unprocessable Entity'));
        await running;
      },
      end: { busy: false, error: 'Weaviate returned 422 Unprocessable Entity: no such property', shown: '' },
    },
    {
      case: 'a transfer failure without a message says what failed',
      steps: async (wb: Workbench, pending: ReturnType<typeof workbench>['pending']) => {
        const running = show(wb, '/v1/objects');
        pending[0]!.answer(new Error(''));
        await running;
      },
      end: { busy: false, error: 'Loading failed', shown: '' },
    },
  ])('$case', async ({ steps, end }) => {
    const { wb, pending } = workbench();
    const others = wb.store.read(other);
    await steps(wb, pending);
    await tick();
    expect(wb.store.read(view)).toEqual(end);
    // No other part changed.
    expect(wb.store.read(other)).toBe(others);
  });

  it('without a connection, says so in the error line and sends nothing', async () => {
    const { wb, pending } = workbench(false);
    await show(wb, '/v1/objects');
    expect([wb.store.read(view), pending]).toEqual([{ busy: false, error: NOT_CONNECTED_MESSAGE, shown: '' }, []]);
  });

  it('keeps runs of different channels apart: a card\'s save does not end the view\'s listing', async () => {
    const { wb, pending } = workbench();
    const listing = show(wb, '/v1/objects');
    const saving = run_request(wb, { part: view, channel: 'save/a', work: (db) => db.call({ path: '/v1/objects/a' }) });
    pending[1]!.answer(reply(200, ''));
    pending[0]!.answer(reply(200, 'listed'));
    await Promise.all([listing, saving]);
    expect(wb.store.read(view).shown).toBe('listed');
  });
});
