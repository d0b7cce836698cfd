import { describe, expect, it } from 'vitest';
import { initial_state, type WorkbenchState } from '../state/state.ts';
import { create_store } from '../state/store.ts';
import type { HttpFetch, Workbench } from '../state/workbench.ts';
import type { HttpResponse } from '../transport/http_fetch.ts';
import { delete_object, load_objects, run_search, update_object } from './operations.ts';
import { reply } from '../transport/fake_reply.ts';

const SCHEMA = { classes: [{ class: 'A', vectorizer: 'none', properties: [{ name: 't', dataType: ['text'] }] }, { class: 'B' }] };


/** A fetch whose replies the test releases one by one. */
function gated() {
  const pending: ((r: HttpResponse) => void)[] = [];
  const calls: [string, unknown][] = [];
  const fetch: HttpFetch = (target, options) => {
    calls.push([String(target), options]);
    return new Promise((resolve) => pending.push(resolve));
  };
  return { fetch, calls, release: (r: HttpResponse) => pending.shift()!(r) };
}

const workbench = (fetch: HttpFetch, over: Partial<WorkbenchState> = {}): Workbench => ({
  store: create_store({ ...initial_state(), loaded_schema: SCHEMA, selected_collection_name: 'A', ...over }),
  fetch,
});

describe('objects operations', () => {
  it('drops a listing that arrives after another collection became current, but clears the busy flag', async () => {
    const g = gated();
    const wb = workbench(g.fetch);
    const first = load_objects(wb);
    expect(wb.store.get().objects_loading).toBe(true);
    wb.store.update({ selected_collection_name: 'B' });
    g.release(reply(200, JSON.stringify({ objects: [{ id: 'from-A' }] })));
    await first;
    expect([wb.store.get().object_list, wb.store.get().objects_loading]).toEqual([[], false]);
    expect(g.calls[0]![0]).toBe('http://localhost:8083/v1/objects?class=A&limit=10');
  });

  it.each([
    [reply(503, 'null', 'Service Unavailable'), 'Weaviate returned 503 Service Unavailable'],
    [reply(200, 'null'), ''],
  ])('a listing failure empties the list and shows its message (%#)', async (answer, message) => {
    const wb = workbench(async () => answer, { object_list: [{ id: 'old' }] });
    await load_objects(wb);
    expect([wb.store.get().object_list, wb.store.get().objects_error]).toEqual([[], message]);
  });

  it('keyword search posts the query with the JSON content type first and reads data.Get.<class>', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { search_mode: 'keyword', search_text: 'q', endpoint_text: 'db.example.org', connection_type: 'cluster', api_key: 'k' });
    const running = run_search(wb);
    expect(wb.store.get().object_list).toEqual([]);
    g.release(reply(200, JSON.stringify({ data: { Get: { A: [{ t: 'x', _additional: { id: '1', distance: null } }] } } })));
    await running;
    expect(wb.store.get().object_list).toEqual([{ t: 'x', _additional: { id: '1', distance: null } }]);
    const [url, options] = g.calls[0] as [string, { method: string; headers: Record<string, string>; body: string }];
    expect(url).toBe('https://db.example.org/v1/graphql');
    expect(options.method).toBe('POST');
    expect(Object.keys(options.headers)).toEqual(['Content-Type', 'Authorization', 'X-Weaviate-Api-Key']);
    expect(JSON.parse(options.body).query).toContain('A(bm25: {query: "q"}, limit: 10)');
  });

  it('a save applies to the list current when its reply arrives; a failed save keeps the edit box', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { object_list: [{ id: 'x', properties: { a: 1 } }], editing_object_id: 'x', edit_text: '{"b":2}' });
    const saving = update_object(wb, 'x', 'A/B');
    expect(g.calls[0]![0]).toBe('http://localhost:8083/v1/objects/A%2FB/x');
    wb.store.update({ object_list: [{ id: 'y' }, { id: 'x', properties: { c: 3 } }] });
    g.release(reply(204, 'null'));
    await saving;
    expect(wb.store.get().object_list).toEqual([{ id: 'y' }, { id: 'x', properties: { c: 3, b: 2 } }]);
    expect([wb.store.get().editing_object_id, wb.store.get().edit_text, wb.store.get().saving_edit]).toEqual([null, '', false]);

    wb.store.update({ editing_object_id: 'y', edit_text: '{"d":1}' });
    const refused = update_object(wb, 'y', 'A');
    g.release(reply(422, 'null', 'Unprocessable Entity'));
    await refused;
    expect([wb.store.get().editing_object_id, wb.store.get().edit_text, wb.store.get().edit_error]).toEqual(['y', '{"d":1}', 'Weaviate returned 422 Unprocessable Entity']);
  });

  it('a failed delete writes the view error line and keeps the confirmation; transport failures without text get the fallback', async () => {
    const wb = workbench(async () => {
      throw new Error('');
    }, { object_list: [{ id: 'x' }], pending_delete_object_id: 'x' });
    await delete_object(wb, 'x', 'A');
    expect([wb.store.get().objects_error, wb.store.get().pending_delete_object_id, wb.store.get().deleting_object]).toEqual(['Delete failed', 'x', false]);
  });
});
