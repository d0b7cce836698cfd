import { describe, expect, it, vi } from 'vitest';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpOptions, HttpResponse, HttpTarget } from '../transport/http_fetch.ts';
import { path_component } from '../database/paths.ts';
import { delete_collection } from './delete_collection.ts';
import { test_workbench, state_of, record_states } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';


const SCHEMA = { classes: [{ class: 'Article' }, { class: 'Movie' }] };

/** A workbench whose requests are recorded and answered by `answer`; every state change is kept. */
function workbench(answer: (url: string, options?: HttpOptions) => Promise<HttpResponse>, over: Partial<WorkbenchState> = {}) {
  const requests: { url: string; options?: HttpOptions }[] = [];
  const fetch: HttpFetch = (target: HttpTarget, options?: HttpOptions) => {
    requests.push({ url: String(target), options });
    return answer(String(target), options);
  };
  const wb: Workbench = test_workbench(
    {
      endpoint_text: 'http://db:8080',
      loaded_schema: SCHEMA,
      selected_collection_name: 'Movie',
      current_view: 'schema',
      delete_modal_open: true,
      delete_confirm_text: 'Movie',
      ...over,
    },
    fetch,
  );
  const states = record_states(wb);
  return { wb, requests, states };
}

describe('path_component', () => {
  it.each([
    ['Article', 'Article'],
    ['a/b', 'a%2Fb'],
    ['a?b#c', 'a%3Fb%23c'],
    ['x y%', 'x%20y%25'],
    ['Über', '%C3%9Cber'],
    ["-_.!~*'()", "-_.!~*'()"],
    ['..x', '..x'],
    ['', null],
    ['.', null],
    ['..', null],
  ])('%j gives %j', (name, expected) => {
    expect(path_component(name)).toBe(expected);
  });
});

describe('delete_collection', () => {
  it('sends DELETE with the encoded name and the request headers only, then connects again and lands on Overview', async () => {
    const { wb, requests, states } = workbench(async (url) => (url.endsWith('/v1/schema') ? reply(200, JSON.stringify({ classes: [{ class: 'Article' }] }), 'OK') : reply(200, '', 'OK')), {
      connection_type: 'cluster', api_key: 'k', endpoint_text: 'db.example.org',
    });
    await delete_collection(wb, 'Mo vie/..?x');
    // After the reconnect, the server's version, the aliases, the caller's roles and the counts are asked without holding it up, in no set order.
    const sent = () => requests.map((r) => [r.options?.method ?? 'GET', r.url]);
    await vi.waitFor(() => expect(sent()).toHaveLength(6));
    expect(sent().slice(0, 2)).toEqual([
      ['DELETE', 'https://db.example.org/v1/schema/Mo%20vie%2F..%3Fx'],
      ['GET', 'https://db.example.org/v1/schema'],
    ]);
    expect(sent().slice(2).sort()).toEqual([
      ['GET', 'https://db.example.org/v1/aliases'],
      ['GET', 'https://db.example.org/v1/meta'],
      ['GET', 'https://db.example.org/v1/users/own-info'],
      ['POST', 'https://db.example.org/v1/graphql'],
    ]);
    expect(requests[0]!.options).toEqual({ method: 'DELETE', headers: { Authorization: 'Bearer k', 'X-Weaviate-Api-Key': 'k' }, signal: expect.any(AbortSignal) });
    const end = state_of(wb);
    expect([end.delete_modal_open, end.delete_confirm_text, end.deleting_collection, end.delete_collection_error]).toEqual([false, '', false, '']);
    expect([end.current_view, end.selected_collection_name, end.loaded_schema]).toEqual(['overview', 'Article', { classes: [{ class: 'Article' }] }]);
    // The busy flag is set first and cleared only after the connect has finished.
    expect(states[0]!.deleting_collection).toBe(true);
    const connected = states.findIndex((s) => s.connecting);
    expect(states[connected]!.deleting_collection).toBe(true);
    expect(states[connected]!.selected_collection_name).toBe('');
    expect(states.at(-1)!.deleting_collection).toBe(false);
  });

  it.each([
    ['a refusal', async () => reply(500, '{"error":[{"message":"boom"}]}', 'Internal Server Error'), 'Weaviate returned 500 Internal Server Error: boom'],
    ['a 404', async () => reply(404, '', 'Not Found'), 'Weaviate returned 404 Not Found'],
    ['a transport failure', async () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a failure without a message', async () => Promise.reject(new Error('')), 'Delete failed'],
    ['a rejection that is no error', async () => Promise.reject({ odd: true }), 'Delete failed'],
  ])('%s keeps the dialog open with the typed text and shows the message', async (_, answer, message) => {
    const { wb, requests } = workbench(answer);
    await delete_collection(wb, 'Movie');
    const end = state_of(wb);
    expect([end.delete_collection_error, end.delete_modal_open, end.delete_confirm_text, end.deleting_collection]).toEqual([message, true, 'Movie', false]);
    expect([end.selected_collection_name, end.loaded_schema, end.current_view]).toEqual(['Movie', SCHEMA, 'schema']);
    expect(requests).toHaveLength(1);
  });

  it('a new attempt clears the previous error line when it starts', async () => {
    const { wb, states } = workbench(async () => reply(500, '', 'Internal Server Error'), { delete_collection_error: 'old' });
    await delete_collection(wb, 'Movie');
    expect(states[0]!.delete_collection_error).toBe('');
  });

  it.each(['', '.', '..'])('refuses the name %j, which no path component can carry, without a request', async (name) => {
    const { wb, requests } = workbench(async () => reply(200, '', 'OK'));
    await delete_collection(wb, name);
    expect(requests).toEqual([]);
    expect(state_of(wb).delete_collection_error).toBe(`The collection name "${name}" cannot be sent as a path component.`);
    expect(state_of(wb).deleting_collection).toBe(false);
  });

  it('a failed connect after the deletion is the connection panel\'s; the dialog stays closed', async () => {
    const { wb } = workbench(async (url) => (url.endsWith('/v1/schema') ? reply(503, '', 'Service Unavailable') : reply(200, '', 'OK')));
    await delete_collection(wb, 'Movie');
    const end = state_of(wb);
    expect([end.delete_modal_open, end.delete_collection_error, end.connection_error, end.loaded_schema]).toEqual([false, '', 'Weaviate returned 503 Service Unavailable', null]);
  });
});
