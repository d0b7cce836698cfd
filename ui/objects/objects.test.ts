import { describe, expect, it, vi } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpOptions, HttpResponse } from '../transport/http_fetch.ts';
import { copy_object_id, delete_object, start_edit, update_object } from './cards.ts';
import { cancel_export, run_export } from './export.ts';
import type { OpenSave } from './download.ts';
import { cancel_search, load_objects, run_search, turn_page } from './listing.ts';
import { select_collection } from '../state/navigation.ts';
import { reply } from '../transport/fake_reply.ts';

const SCHEMA = { classes: [{ class: 'A', vectorizer: 'none', properties: [{ name: 't', dataType: ['text'] }] }, { class: 'B' }] };

/** A fetch whose replies the test releases in any order; an aborted request rejects as the page's fetch does. */
function gated() {
  const pending: { resolve: (r: HttpResponse) => void; options?: HttpOptions }[] = [];
  const calls: [string, HttpOptions | undefined][] = [];
  const fetch: HttpFetch = (target, options) => {
    calls.push([String(target), options]);
    return new Promise((resolve, reject) => {
      pending.push({ resolve, options });
      options?.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
    });
  };
  return { fetch, calls, release: (i: number, r: HttpResponse) => pending[i]!.resolve(r) };
}

const workbench = (fetch: HttpFetch, over: Partial<WorkbenchState> = {}): Workbench => ({
  ...test_workbench({ loaded_schema: SCHEMA, selected_collection_name: 'A', ...over }, fetch),
});

const listing = (...ids: string[]) => reply(200, JSON.stringify({ objects: ids.map((id) => ({ id })) }));

describe('listing and search', () => {
  it('drops a listing of a collection left behind, and the new collection\'s listing fills the list', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { current_view: 'objects' });
    const first = load_objects(wb);
    expect(state_of(wb).objects_loading).toBe(true);
    select_collection(wb, SCHEMA.classes[1]!);
    expect(g.calls.map(([url]) => url)).toEqual(['http://localhost:8083/v1/objects?class=A&limit=10', 'http://localhost:8083/v1/objects?class=B&limit=10']);
    g.release(1, listing('from-B'));
    await new Promise((r) => setTimeout(r, 0));
    g.release(0, listing('from-A'));
    await first;
    expect([state_of(wb).object_list, state_of(wb).objects_loading]).toEqual([[{ id: 'from-B' }], false]);
  });

  it('two searches finishing out of order: the later one\'s result stays and its busy flag is its own', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { search_mode: 'keyword', search_text: 'q' });
    const older = run_search(wb);
    const newer = run_search(wb);
    g.release(1, reply(200, JSON.stringify({ data: { Get: { A: [{ t: 'new' }] } } })));
    await newer;
    expect([state_of(wb).object_list, state_of(wb).objects_loading]).toEqual([[{ t: 'new' }], false]);
    const third = run_search(wb);
    g.release(0, reply(200, JSON.stringify({ data: { Get: { A: [{ t: 'old' }] } } })));
    await older;
    // The older reply neither replaces the list nor clears the busy flag of the run still in flight.
    expect([state_of(wb).object_list, state_of(wb).objects_loading]).toEqual([[], true]);
    g.release(2, reply(200, JSON.stringify({ data: { Get: { A: [] } } })));
    await third;
    expect(state_of(wb).objects_loading).toBe(false);
  });

  it('keyword search posts the query with the JSON content type first and reads data.Get.<class>', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { search_mode: 'keyword', search_text: 'q', endpoint_text: 'db.example.org', connection_type: 'cluster', api_key: 'k' });
    const running = run_search(wb);
    g.release(0, reply(200, JSON.stringify({ data: { Get: { A: [{ t: 'x', _additional: { id: '1', distance: null } }] } } })));
    await running;
    expect(state_of(wb).object_list).toEqual([{ t: 'x', _additional: { id: '1', distance: null } }]);
    const [url, options] = g.calls[0] as [string, { method: string; headers: Record<string, string>; body: string }];
    expect(url).toBe('https://db.example.org/v1/graphql');
    expect(options.method).toBe('POST');
    expect(Object.keys(options.headers)).toEqual(['Content-Type', 'Authorization', 'X-Weaviate-Api-Key']);
    expect(JSON.parse(options.body).query).toContain('A(bm25: {query: "q"}, limit: 10)');
  });

  it.each([
    ['listing', {}, reply(503, 'null', 'Service Unavailable'), 'Weaviate returned 503 Service Unavailable'],
    ['listing', {}, reply(200, 'null'), 'Unexpected reply from Weaviate: the object listing is not a JSON object.'],
    ['listing', {}, reply(200, '{"objects":{"id":"x"}}'), 'Unexpected reply from Weaviate: the listing\'s "objects" is not a list.'],
    ['listing', {}, reply(200, '{"objects":[{"id":"x"},3]}'), 'Unexpected reply from Weaviate: listed object 2 is not a JSON object.'],
    ['search', { search_mode: 'keyword' }, reply(200, '{"data":{"Get":{"A":{"t":1}}}}'), 'Unexpected reply from Weaviate: the GraphQL "data.Get.A" is not a list.'],
    ['search', { search_mode: 'keyword' }, reply(200, '[]'), 'Unexpected reply from Weaviate: the GraphQL reply is not a JSON object.'],
    ['search', { search_mode: 'keyword' }, reply(200, '{"errors":[{"message":"bad"}]}'), '[{"message":"bad"}]'],
  ] as const)('a %s reply of the wrong shape fails with a clear message (%#)', async (kind, over, answer, message) => {
    const wb = workbench(async () => answer, { object_list: [{ id: 'old' }], ...over });
    await (kind === 'listing' ? load_objects(wb) : run_search(wb));
    expect(state_of(wb).objects_error).toBe(message);
    expect(state_of(wb).object_list).toEqual([]);
  });

  it('a cancelled search aborts its request, keeps the list and shows no error', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { object_list: [{ id: 'kept' }] });
    const running = load_objects(wb);
    cancel_search(wb);
    expect(state_of(wb).objects_loading).toBe(false);
    expect(g.calls[0]![1]!.signal!.aborted).toBe(true);
    await running;
    expect([state_of(wb).object_list, state_of(wb).objects_error]).toEqual([[{ id: 'kept' }], '']);
  });

  it('calls go to the connected database, not to an address typed into the form since', async () => {
    const g = gated();
    const wb = workbench(g.fetch);
    set_state(wb, { endpoint_text: 'http://other:9999', connection_type: 'cluster', api_key: 'typed' });
    void load_objects(wb);
    expect(g.calls[0]![0]).toBe('http://localhost:8083/v1/objects?class=A&limit=10');
    expect(g.calls[0]![1]!.headers).toEqual({});
  });
});

describe('pages of a query', () => {
  const get = (ids: string[]) => reply(200, JSON.stringify({ data: { Get: { A: ids.map((id) => ({ t: id, _additional: { id } })) } } }));
  const WINDOW_REFUSAL = JSON.stringify({
    data: { Get: { A: null } },
    errors: [{ message: "explorer: list class: search: invalid pagination params: query maximum results exceeded: the total limit calculated from the provided offset '4' and limit '2' exceeds the configured value for QUERY_MAXIMUM_RESULTS '5'. If you've supplied a negative offset or limit, this may be an underflow error" }],
  });

  it('a page beyond a smaller window keeps the page shown, says why and ends Next there', async () => {
    const answers = [get(['a', 'b']), reply(200, '{"data":{"Aggregate":{"A":[{"meta":{"count":9}}]}}}'), get(['c', 'd']), reply(200, WINDOW_REFUSAL)];
    const wb = workbench(async () => answers.shift()!, { sort_property: 't', result_limit: 2 });
    await run_search(wb);
    await turn_page(wb, 1);
    expect(state_of(wb).object_list.map((o) => o.t)).toEqual(['c', 'd']);
    await turn_page(wb, 1);
    const s = state_of(wb);
    expect([s.object_list.map((o) => o.t), s.page_index, s.result_window, s.objects_error]).toEqual([
      ['c', 'd'],
      1,
      5,
      'The server returns only the first 5 results of a filtered, sorted or searched list (its QUERY_MAXIMUM_RESULTS): narrow the filter or the search to reach the others.',
    ]);
  });

  it('the last page before the window asks only as many objects as the window leaves', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { sort_property: 't', result_limit: 3, result_window: 5 });
    const first = run_search(wb);
    g.release(0, get(['a', 'b', 'c']));
    await first;
    const next = turn_page(wb, 1);
    expect(JSON.parse(String(g.calls.at(-1)![1]!.body)).query).toContain('A(limit: 2, offset: 3, sort: [{path: ["t"], order: asc}])');
    g.release(g.calls.length - 1, get(['d', 'e']));
    await next;
    expect(state_of(wb).page_more).toBe(true);
  });

  it('a page that fails leaves no pages behind: the next listing starts anew', async () => {
    const answers = [get(['a', 'b']), reply(200, '{}'), reply(500, '', 'Internal Server Error')];
    const wb = workbench(async () => answers.shift()!, { sort_property: 't', result_limit: 2 });
    await run_search(wb);
    await turn_page(wb, 1);
    const s = state_of(wb);
    expect([s.object_list, s.listed_query, s.page_index, s.page_starts, s.objects_error]).toEqual([[], null, 0, [0], 'Weaviate returned 500 Internal Server Error']);
  });

  it('a delete takes one off the count of the listed query; a search result is deleted by the id under _additional', async () => {
    const wb = workbench(async () => reply(204), { object_list: [{ t: 'x', _additional: { id: 'x' } }, { t: 'y', _additional: { id: 'y' } }], object_count: 7 });
    await delete_object(wb, 'x', 'A');
    expect([state_of(wb).object_list, state_of(wb).object_count]).toEqual([[{ t: 'y', _additional: { id: 'y' } }], 6]);
  });

  it('a search result opens its properties for editing and keeps _additional after the save', async () => {
    const wb = workbench(async () => reply(200, '{}'), { object_list: [{ t: 'x', u: 1, _additional: { id: 'x', distance: 0.5 } }] });
    start_edit(wb, 'x', state_of(wb).object_list[0]!);
    expect(state_of(wb).edit_text).toBe('{\n  "t": "x",\n  "u": 1\n}');
    set_state(wb, { edit_text: '{"t":"new"}' });
    await update_object(wb, 'x', 'A');
    expect(state_of(wb).object_list).toEqual([{ t: 'new', u: 1, _additional: { id: 'x', distance: 0.5 } }]);
  });
});

describe('object cards', () => {
  it('a save applies to the list current when its reply arrives; a failed save keeps the edit box', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { object_list: [{ id: 'x', properties: { a: 1 } }], editing_object_id: 'x', edit_text: '{"b":2}' });
    const saving = update_object(wb, 'x', 'A/B');
    expect(g.calls[0]![0]).toBe('http://localhost:8083/v1/objects/A%2FB/x');
    expect(state_of(wb).saving_edit_ids).toEqual(['x']);
    set_state(wb, { object_list: [{ id: 'y' }, { id: 'x', properties: { c: 3 } }] });
    g.release(0, reply(204, 'null'));
    await saving;
    expect(state_of(wb).object_list).toEqual([{ id: 'y' }, { id: 'x', properties: { c: 3, b: 2 } }]);
    expect([state_of(wb).editing_object_id, state_of(wb).edit_text, state_of(wb).saving_edit_ids]).toEqual([null, '', []]);

    start_edit(wb, 'y', { id: 'y' });
    set_state(wb, { edit_text: '{"d":1}' });
    const refused = update_object(wb, 'y', 'A');
    g.release(1, reply(422, 'null', 'Unprocessable Entity'));
    await refused;
    expect([state_of(wb).editing_object_id, state_of(wb).edit_text, state_of(wb).edit_error]).toEqual(['y', '{"d":1}', 'Weaviate returned 422 Unprocessable Entity']);
  });

  it('a save that finishes after the user opened another card leaves that card\'s box and text alone', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { object_list: [{ id: 'a', properties: {} }, { id: 'b', properties: {} }], editing_object_id: 'a', edit_text: '{"x":1}' });
    const saved = update_object(wb, 'a', 'A');
    const failed = (async () => {
      start_edit(wb, 'b', { id: 'b', properties: {} });
      set_state(wb, { edit_text: '{"typed":"in b"}' });
    })();
    await failed;
    g.release(0, reply(200, '{}'));
    await saved;
    expect([state_of(wb).editing_object_id, state_of(wb).edit_text, state_of(wb).edit_error]).toEqual(['b', '{"typed":"in b"}', '']);
    expect(state_of(wb).object_list[0]).toEqual({ id: 'a', properties: { x: 1 } });

    // A failure of a card that is no longer open names its object in the view's line, not in b's box.
    start_edit(wb, 'a', { id: 'a' });
    set_state(wb, { edit_text: '{"y":2}' });
    const refused = update_object(wb, 'a', 'A');
    start_edit(wb, 'b', { id: 'b' });
    g.release(1, reply(500, '', 'Internal Server Error'));
    await refused;
    expect([state_of(wb).edit_error, state_of(wb).objects_error]).toEqual(['', 'Saving object a failed: Weaviate returned 500 Internal Server Error']);
  });

  it('a save sends the plain properties by PATCH and a changed reference list whole to the references endpoint; unchanged lists not at all', async () => {
    const schema = { classes: [{ class: 'A', properties: [{ name: 't', dataType: ['text'] }, { name: 'by', dataType: ['B'] }, { name: 'to', dataType: ['B'] }] }, { class: 'B' }] };
    const beacon = (...ids: string[]) => ids.map((id) => ({ beacon: `weaviate://localhost/B/${id}`, href: `/v1/objects/B/${id}` }));
    const sent = (g: ReturnType<typeof gated>) => g.calls.map(([url, options]) => [options?.method, new URL(String(url)).pathname + new URL(String(url)).search, JSON.parse(String(options?.body))]);
    const cases: { edit: (text: string) => string; tenant?: string; expected: unknown[] }[] = [
      // A changed title and a reference swapped: the PATCH names no reference, the new list replaces the old one.
      {
        edit: (text) => text.replace('"x"', '"y"').replaceAll('B/2', 'B/3'),
        expected: [['PATCH', '/v1/objects/A/x', { properties: { t: 'y' } }], ['PUT', '/v1/objects/A/x/references/to', [{ beacon: 'weaviate://localhost/B/3' }]]],
      },
      // A reference removed, in a tenant: the shorter list replaces the old one there.
      {
        edit: (text) => text.replace(/"by": \[[\s\S]*?\]/, '"by": []'),
        tenant: 'acme',
        expected: [
          ['PATCH', '/v1/objects/A/x?tenant=acme', { properties: { t: 'x' }, tenant: 'acme' }],
          ['PUT', '/v1/objects/A/x/references/by?tenant=acme', []],
        ],
      },
    ];
    for (const c of cases) {
      const g = gated();
      const wb = workbench(g.fetch, { loaded_schema: schema, chosen_tenant: c.tenant ?? '', object_list: [{ t: 'x', by: beacon('1'), to: beacon('2'), _additional: { id: 'x' } }] });
      start_edit(wb, 'x', state_of(wb).object_list[0]!);
      set_state(wb, { edit_text: c.edit(state_of(wb).edit_text) });
      const saved = update_object(wb, 'x', 'A');
      for (let i = 0; i < c.expected.length; i++) {
        await vi.waitFor(() => expect(g.calls.length).toBe(i + 1));
        g.release(i, reply(i === 0 ? 204 : 200));
      }
      await saved;
      expect(sent(g)).toEqual(c.expected);
      expect(state_of(wb).edit_error).toBe('');
    }
  });

  it('a delete belongs to its card: others keep their confirmation and are not marked busy', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { object_list: [{ id: 'a' }, { id: 'b' }], pending_delete_object_id: 'a' });
    const deleting = delete_object(wb, 'a', 'A');
    set_state(wb, { pending_delete_object_id: 'b' });
    expect(state_of(wb).deleting_object_ids).toEqual(['a']);
    g.release(0, reply(204));
    await deleting;
    expect([state_of(wb).object_list, state_of(wb).pending_delete_object_id, state_of(wb).deleting_object_ids]).toEqual([[{ id: 'b' }], 'b', []]);
  });

  it('a failed delete writes the view error line and keeps the confirmation; transport failures without text get the fallback', async () => {
    const wb = workbench(async () => {
      throw new Error('');
    }, { object_list: [{ id: 'x' }], pending_delete_object_id: 'x' });
    await delete_object(wb, 'x', 'A');
    expect([state_of(wb).objects_error, state_of(wb).pending_delete_object_id, state_of(wb).deleting_object_ids]).toEqual(['Delete failed', 'x', []]);
  });

  it('a refused clipboard write shows the failure, not the confirmation', async () => {
    const wb = workbench(async () => reply(200));
    await copy_object_id(wb, 'x', { writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) });
    expect([state_of(wb).copied_object_id, state_of(wb).objects_error]).toEqual([null, 'Could not copy the ID: the clipboard refused it.']);
    await copy_object_id(wb, 'y', { writeText: async () => undefined });
    expect(state_of(wb).copied_object_id).toBe('y');
  });
});

/** A save target that records what is written to it and how it ends. */
function saving(finish: () => Promise<'saved'> = async () => 'saved') {
  const log: string[] = [];
  const open: OpenSave = async (name, type) => {
    log.push(`open ${name} ${type}`);
    return {
      write: async (text) => void log.push(text),
      finish: async () => {
        log.push('finish');
        return finish();
      },
      abort: async () => void log.push('abort'),
    };
  };
  return { log, open };
}

describe('export', () => {
  it.each([
    ['saved', 'Exported 2 objects to A.jsonl.', ['finish']],
    ['a failed finish', 'Export failed, no file was written: The file was not saved: cannot save /x/A.jsonl: Is a directory', ['finish', 'abort']],
  ])('writes the list shown in the listing\'s shape and tells what became of it: %s', async (what, notice, end) => {
    const wb = workbench(gated().fetch, { object_list: [{ id: 'a', properties: { t: 'x' }, creationTimeUnix: 5 }, { t: 'y', _additional: { id: 'b' } }] as WorkbenchState['object_list'] });
    const { log, open } = saving(what === 'saved' ? undefined : () => Promise.reject('The file was not saved: cannot save /x/A.jsonl: Is a directory'));
    await run_export(wb, open);
    expect(log).toEqual(['open A.jsonl application/x-ndjson', '{"id":"a","properties":{"t":"x"},"creationTimeUnix":5}\n{"class":"A","id":"b","properties":{"t":"y"}}\n', ...end]);
    expect(state_of(wb)).toMatchObject({ export_notice: notice, exporting: false });
  });

  it('a save not chosen reads nothing and writes no file', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { export_scope: 'collection' });
    await run_export(wb, async () => 'cancelled');
    expect([g.calls, state_of(wb).export_notice]).toEqual([[], 'Export cancelled: no file was written.']);
  });

  /** 500 objects (a full page of the export) and then one more, as the listing gives them with their vectors. */
  const objects = Array.from({ length: 501 }, (_, n) => ({ class: 'A', id: `id-${String(n).padStart(4, '0')}`, properties: { t: `${n}` }, vector: [n, 0.5] }));
  const page = (from: number, to: number) => reply(200, JSON.stringify({ objects: objects.slice(from, to) }));

  it('writes each page of the whole collection as it arrives, with vectors, and keeps its connection through a refresh', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { export_scope: 'collection' });
    const { log, open } = saving();
    const done = run_export(wb, open);
    await vi.waitFor(() => expect(g.calls).toHaveLength(1));
    g.release(0, reply(500, 'no count'));
    await vi.waitFor(() => expect(g.calls).toHaveLength(2));
    expect(g.calls[1]![0]).toBe('http://localhost:8083/v1/objects?class=A&limit=500&include=vector');
    g.release(1, page(0, 500));
    // The next page is asked for while the first is written.
    await vi.waitFor(() => expect(log).toHaveLength(2));
    expect(g.calls[2]![0]).toBe('http://localhost:8083/v1/objects?class=A&limit=500&after=id-0499&include=vector');
    expect(state_of(wb).export_progress).toEqual({ done: 500, total: null });
    // A refresh binds a new connection; the export goes on with its own.
    set_state(wb, { connection: { ...state_of(wb).connection! } });
    g.release(2, page(500, 501));
    await done;
    expect(log.slice(1, -1).join('')).toBe(objects.map((o) => JSON.stringify(o) + '\n').join(''));
    expect(log.at(-1)).toBe('finish');
    expect(state_of(wb)).toMatchObject({ export_notice: 'Exported 501 objects to A.jsonl.', exporting: false, export_progress: null });
  });

  it('a CSV export has a column for each property the collection has now; a cancel mid-export drops the unfinished file', async () => {
    const g = gated();
    const wb = workbench(g.fetch, { export_scope: 'collection', export_format: 'csv' });
    const { log, open } = saving();
    const done = run_export(wb, open);
    await vi.waitFor(() => expect(g.calls).toHaveLength(1));
    g.release(0, reply(500, 'no count'));
    await vi.waitFor(() => expect(g.calls).toHaveLength(2));
    const added = { classes: [{ class: 'A', properties: [{ name: 't', dataType: ['text'] }, { name: 'late', dataType: ['int'] }] }] };
    g.release(1, reply(200, JSON.stringify(added)));
    await vi.waitFor(() => expect(g.calls).toHaveLength(3));
    expect(g.calls[2]![0]).toBe('http://localhost:8083/v1/objects?class=A&limit=500');
    g.release(2, page(0, 500));
    await vi.waitFor(() => expect(log).toHaveLength(2));
    expect(log[1]!.split('\r\n').slice(0, 2)).toEqual(['\uFEFFid,t,late', 'id-0000,0,']);
    cancel_export(wb);
    await done;
    expect(log.slice(2)).toEqual(['abort']);
    expect(state_of(wb)).toMatchObject({ export_notice: 'Export cancelled: no file was written.', exporting: false });
  });
});
