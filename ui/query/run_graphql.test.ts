import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, set_state, record_states } from '../test_workbench.ts';
import { connect, reload_schema } from '../connection/connect.ts';
import { select_collection } from '../state/navigation.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpOptions, HttpResponse, HttpTarget } from '../transport/http_fetch.ts';
import { pretty_json } from '../transport/json.ts';
import { default_graphql_query } from './default_query.ts';
import { run_graphql } from './run_graphql.ts';
import { reply } from '../transport/fake_reply.ts';


const SCHEMA = { classes: [{ class: 'Article', properties: [{ name: 'title' }] }, { class: 'Movie' }] };

function workbench(answer: (url: string, options?: HttpOptions) => Promise<HttpResponse>, over: Partial<WorkbenchState> = {}) {
  const requests: { url: string; options?: HttpOptions }[] = [];
  const fetch: HttpFetch = (target: HttpTarget, options?: HttpOptions) => {
    requests.push({ url: String(target), options });
    return answer(String(target), options);
  };
  const wb: Workbench = {
    ...test_workbench({ endpoint_text: 'localhost:8080', loaded_schema: SCHEMA, current_view: 'graphql', graphql_text: '{ Get { Article { title } } }', ...over }, fetch),
  };
  const states = record_states(wb);
  return { wb, requests, states };
}

/** A reply that the test releases when it wants. */
function deferred() {
  let release!: (r: HttpResponse) => void;
  const promise = new Promise<HttpResponse>((resolve) => (release = resolve));
  return { promise, release };
}

describe('default_graphql_query', () => {
  const names = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `p${i + 1}`, dataType: ['text'] }));
  const query = (selection: string[], name = 'Thing') =>
    ['{', '  Get {', `    ${name}(limit: 5) {`, ...selection.map((s) => `      ${s}`), '      _additional {', '        id', '        distance', '      }', '    }', '  }', '}'].join('\n');

  it.each([
    ['no properties', undefined, ['_additional { id }']],
    ['an empty property list', [], ['_additional { id }']],
    ['three properties', names(3), ['p1', 'p2', 'p3']],
    ['five properties', names(5), ['p1', 'p2', 'p3', 'p4', 'p5']],
    ['seven properties: the first five', names(7), ['p1', 'p2', 'p3', 'p4', 'p5']],
    ['object and reference properties, listed bare', [{ name: 'author', dataType: ['object'] }, { name: 'inMovie', dataType: ['Movie'] }], ['author', 'inMovie']],
    ['properties without a usable name are passed over', [null, { dataType: ['text'] }, { name: '' }, { name: 'b' }, { name: { x: 1 } }], ['b']],
  ])('%s', (_, properties, selection) => {
    expect(default_graphql_query({ class: 'Thing', properties })).toBe(query(selection));
  });

  it('uses the collection name as it is and ends without a line feed', () => {
    const text = default_graphql_query({ class: 'Article', properties: [{ name: 'title' }] });
    expect(text.split('\n')[2]).toBe('    Article(limit: 5) {');
    expect(text.endsWith('}')).toBe(true);
  });
});

describe('run_graphql', () => {
  it('posts the text as typed with the JSON content type first, then the request headers', async () => {
    const { wb, requests } = workbench(async () => reply(200, '{"data":{}}', 'OK'), {
      graphql_text: '  { Get }\n', provider_api_key: 'sk-1',
    });
    await run_graphql(wb);
    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toBe('http://localhost:8080/v1/graphql');
    expect(requests[0]!.options?.method).toBe('POST');
    expect(Object.entries(requests[0]!.options?.headers as Record<string, string>)).toEqual([['Content-Type', 'application/json'], ['X-OpenAI-Api-Key', 'sk-1']]);
    expect(requests[0]!.options?.body).toBe('{"query":"  { Get }\\n"}');
  });

  it('notes each query run in the history of the host, and starts no second run while one is in flight', async () => {
    const pending = deferred();
    const { wb, requests } = workbench(() => pending.promise, { graphql_text: '{ Get { Article { title } } }' });
    const first = run_graphql(wb);
    await run_graphql(wb);
    pending.release(reply(200, '{"data":{}}', 'OK'));
    await first;
    expect(requests).toHaveLength(1);
    expect(state_of(wb).graphql_history).toEqual(['{ Get { Article { title } } }']);
  });

  it('sends an empty editor as an empty query string', async () => {
    const { wb, requests } = workbench(async () => reply(200, '{}', 'OK'), { graphql_text: '' });
    await run_graphql(wb);
    expect(requests[0]!.options?.body).toBe('{"query":""}');
  });

  it('stores the whole reply document, errors included, in the order of the reply', async () => {
    const body = '{"data":{"Get":{"Article":null}},"errors":[{"locations":[{"column":3,"line":1}],"message":"Cannot query field \\"x\\"","path":null}],"1":true}';
    const { wb, states } = workbench(async () => reply(200, body, 'OK'), { graphql_result: { old: true }, graphql_error: 'old' });
    await run_graphql(wb);
    // The run starts from no result and no error.
    expect([states[0]!.graphql_running, states[0]!.graphql_result, states[0]!.graphql_error]).toEqual([true, null, '']);
    const end = state_of(wb);
    expect([end.graphql_running, end.graphql_error]).toEqual([false, '']);
    expect(pretty_json(end.graphql_result)).toBe(
      [
        '{',
        '  "data": {',
        '    "Get": {',
        '      "Article": null',
        '    }',
        '  },',
        '  "errors": [',
        '    {',
        '      "locations": [',
        '        {',
        '          "column": 3,',
        '          "line": 1',
        '        }',
        '      ],',
        '      "message": "Cannot query field \\"x\\"",',
        '      "path": null',
        '    }',
        '  ],',
        '  "1": true',
        '}',
      ].join('\n'),
    );
  });

  it.each([
    ['a 422', async () => reply(422, '{"error":[{"message":"bad"}]}', 'Unprocessable Entity'), 'Weaviate returned 422 Unprocessable Entity: bad'],
    ['a 401', async () => reply(401, '', 'Unauthorized'), 'Weaviate returned 401 Unauthorized'],
    ['a body that is not JSON', async () => reply(200, '<html>', 'OK'), (() => { try { JSON.parse('<html>'); } catch (e) { return (e as Error).message; } return ''; })()],
    ['a transport failure', async () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a failure without a message', async () => Promise.reject(new Error('')), 'Unable to run GraphQL query'],
  ])('%s goes to the error line and leaves no result', async (_, answer, message) => {
    const { wb } = workbench(answer, { graphql_result: { old: true } });
    await run_graphql(wb);
    const end = state_of(wb);
    expect([end.graphql_error, end.graphql_result, end.graphql_running, end.graphql_text]).toEqual([message, null, false, '{ Get { Article { title } } }']);
  });

  it('a reply that arrives after the console was reset for another collection is dropped', async () => {
    const first = deferred();
    const second = deferred();
    const answers = [first.promise, second.promise];
    const { wb } = workbench(() => answers.shift()!);
    const old_run = run_graphql(wb);
    expect(state_of(wb).graphql_running).toBe(true);

    select_collection(wb, SCHEMA.classes[1]!);
    const reset = state_of(wb);
    expect([reset.graphql_text, reset.graphql_running, reset.graphql_result]).toEqual([default_graphql_query(SCHEMA.classes[1]!), false, null]);

    // A new run for the new collection starts at once; the old reply then arrives and is dropped.
    const new_run = run_graphql(wb);
    first.release(reply(200, '{"data":"old"}', 'OK'));
    await old_run;
    expect([state_of(wb).graphql_result, state_of(wb).graphql_running]).toEqual([null, true]);
    second.release(reply(200, '{"data":"new"}', 'OK'));
    await new_run;
    expect([state_of(wb).graphql_result, state_of(wb).graphql_running]).toEqual([{ data: 'new' }, false]);
  });

  it('a failure that arrives after a reset is dropped too', async () => {
    const first = deferred();
    const { wb } = workbench(() => first.promise);
    const run = run_graphql(wb);
    select_collection(wb, SCHEMA.classes[0]!);
    first.release(reply(500, '', 'Internal Server Error'));
    await run;
    expect([state_of(wb).graphql_error, state_of(wb).graphql_running]).toEqual(['', false]);
  });

  it('switching views while a run is in flight keeps the run: the reply is stored when it arrives', async () => {
    const first = deferred();
    const { wb } = workbench(() => first.promise);
    const run = run_graphql(wb);
    set_state(wb, { current_view: 'schema' });
    first.release(reply(200, '{"data":1}', 'OK'));
    await run;
    expect(state_of(wb).graphql_result).toEqual({ data: 1 });
  });
});

describe('the console reset', () => {
  it('selecting a collection replaces edited text with its default query and clears the result', () => {
    const { wb } = workbench(async () => reply(200, '{}', 'OK'), { graphql_text: 'edited', graphql_result: { a: 1 }, graphql_error: 'e' });
    select_collection(wb, SCHEMA.classes[0]!);
    const s = state_of(wb);
    expect([s.graphql_text, s.graphql_result, s.graphql_error]).toEqual([default_graphql_query(SCHEMA.classes[0]!), null, '']);
  });

  // Only a change of the current collection replaces typed text: a refresh (a connect to the same database
  // that keeps the collection) or a click on the current collection leaves it, with the result.
  it.each([
    ['a refresh keeping the collection', (wb: Workbench) => reload_schema(wb), 'edited'],
    ['a click on the current collection', (wb: Workbench) => select_collection(wb, SCHEMA.classes[1]!), 'edited'],
    ['a connect that opens another collection', (wb: Workbench) => (set_state(wb, { open_collection_choice: 'Article' }), connect(wb)), default_graphql_query(SCHEMA.classes[0]!)],
    ['a connect to another database', (wb: Workbench) => (set_state(wb, { endpoint_text: 'localhost:9090' }), connect(wb)), default_graphql_query(SCHEMA.classes[1]!)],
    ['a connect after the selection was emptied (a deletion)', (wb: Workbench) => (set_state(wb, { selected_collection_name: '' }), connect(wb)), default_graphql_query(SCHEMA.classes[0]!)],
  ])('%s', async (_name, action, expected) => {
    const { wb } = workbench(async () => reply(200, JSON.stringify(SCHEMA), 'OK'), { graphql_text: 'edited', graphql_result: { a: 1 }, selected_collection_name: 'Movie' });
    await action(wb);
    const s = state_of(wb);
    expect([s.graphql_text, s.graphql_result]).toEqual(expected === 'edited' ? ['edited', { a: 1 }] : [expected, null]);
  });

  it('a failed connect leaves the console as it was', async () => {
    const { wb } = workbench(async () => reply(500, '', 'Internal Server Error'), { graphql_text: 'edited', selected_collection_name: 'Movie' });
    await connect(wb);
    expect([state_of(wb).graphql_text, state_of(wb).connection_error]).toEqual(['edited', 'Weaviate returned 500 Internal Server Error']);
  });
});
