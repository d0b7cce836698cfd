import { describe, expect, it, vi } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpResponse } from '../transport/http_fetch.ts';
import {
  BATCH_CLASS_MESSAGE, change_insert_mode, EMPTY_BATCH_MESSAGE, insert_request, is_set, NULL_DOCUMENT_MESSAGE,
  OBJECT_CLASS_MESSAGE, reset_insert_template, submit_insert,
} from './operations.ts';
import { NOT_A_LIST_MESSAGE, read_batch_results } from '../database/replies.ts';
import { insert_template } from './templates.ts';
import { reply } from '../transport/fake_reply.ts';

const ARTICLE = { class: 'Article', properties: [{ name: 'title', dataType: ['text'] }] };
const SCHEMA = { classes: [ARTICLE, { class: 'Movie', properties: [{ name: 'year', dataType: ['int'] }] }] };


function setup(over: Partial<WorkbenchState> = {}, answer: (url: string) => HttpResponse = () => reply(200, '[]')) {
  const calls: { url: string; method: string; headers: Record<string, string>; body: string }[] = [];
  const fetch: HttpFetch = async (target, options) => {
    calls.push({ url: String(target), method: String(options?.method ?? 'GET'), headers: options?.headers as Record<string, string>, body: String(options?.body) });
    return answer(String(target));
  };
  const wb: Workbench = test_workbench({ loaded_schema: SCHEMA, selected_collection_name: 'Article', ...over }, fetch);
  return { wb, calls };
}

describe('is_set', () => {
  it.each([
    [undefined, false],
    [null, false],
    [false, false],
    [0, false],
    [-0, false],
    ['', false],
    [{}, true],
    [[], true],
    ['x', true],
    [1, true],
    [true, true],
  ])('%j', (value, expected) => expect(is_set(value)).toBe(expected));
});

describe('insert_request', () => {
  it.each<[string, Parameters<typeof insert_request>, unknown]>([
    ['schema: anything as it is', ['schema', { anything: [1] }, 'Article'], { path: '/v1/schema', body: { anything: [1] } }],
    ['schema: even null', ['schema', null, ''], { path: '/v1/schema', body: null }],
    ['object: complete document unchanged', ['object', { class: 'Movie', properties: { year: 1 }, id: 'x' }, 'Article'], { path: '/v1/objects', body: { class: 'Movie', properties: { year: 1 }, id: 'x' } }],
    ['object: only class is wrapped', ['object', { class: 'Movie' }, 'Article'], { path: '/v1/objects', body: { class: 'Article', properties: { class: 'Movie' } } }],
    ['object: empty class is wrapped', ['object', { class: '', properties: {} }, 'Article'], { path: '/v1/objects', body: { class: 'Article', properties: { class: '', properties: {} } } }],
    ['object: empty document', ['object', {}, 'Article'], { path: '/v1/objects', body: { class: 'Article', properties: {} } }],
    ['batch: objects wrapper, other members dropped', ['batch', { objects: [{ a: 1 }], x: 1 }, ''], { path: '/v1/batch/objects', body: { objects: [{ a: 1 }] } }],
    ['batch: empty objects list is sent', ['batch', { objects: [] }, ''], { path: '/v1/batch/objects', body: { objects: [] } }],
    ['batch: one document', ['batch', {}, 'Article'], { path: '/v1/batch/objects', body: { objects: [{ class: 'Article', properties: {} }] } }],
    [
      'batch: a mix of complete objects and bare property maps',
      ['batch', [{ class: 'Movie', properties: { year: 1 } }, { title: 'a' }, { class: 'Movie', properties: null }], 'Article'],
      { path: '/v1/batch/objects', body: { objects: [{ class: 'Movie', properties: { year: 1 } }, { class: 'Article', properties: { title: 'a' } }, { class: 'Article', properties: { class: 'Movie', properties: null } }] } },
    ],
    ['batch: complete objects need no current collection', ['batch', [{ class: 'M', properties: {} }], ''], { path: '/v1/batch/objects', body: { objects: [{ class: 'M', properties: {} }] } }],
  ])('%s', (_, args, expected) => {
    expect(insert_request(...args)).toEqual(expected);
  });

  it.each<[string, Parameters<typeof insert_request>, string]>([
    ['object without class and collection', ['object', { title: 'a' }, ''], OBJECT_CLASS_MESSAGE],
    ['object: null document', ['object', null, 'Article'], NULL_DOCUMENT_MESSAGE],
    ['batch: empty list', ['batch', [], 'Article'], EMPTY_BATCH_MESSAGE],
    ['batch: bare element without collection', ['batch', [{ class: 'M', properties: {} }, { a: 1 }], ''], BATCH_CLASS_MESSAGE],
    ['batch: null document', ['batch', null, 'Article'], NULL_DOCUMENT_MESSAGE],
    ['batch: null element', ['batch', [{ a: 1 }, null], 'Article'], 'Batch element 2 is null. Remove it or replace it with an object.'],
    ['batch: null inside objects', ['batch', { objects: [null] }, 'Article'], 'Batch element 1 is null. Remove it or replace it with an object.'],
  ])('%s fails', (_, args, message) => {
    expect(() => insert_request(...args)).toThrow(message);
  });

  it('the class messages read exactly', () => {
    expect(BATCH_CLASS_MESSAGE).toBe('Class is required for batch insert. Select a class or use {"objects":[{"class":"...","properties":{...}}]} format.');
  });
});

describe('read_batch_results', () => {
  it('counts SUCCESS as accepted and collects the messages of the others, skipping empty ones', () => {
    const reply = [
      { result: { status: 'SUCCESS' } },
      { result: { status: 'FAILED', errors: { error: [{ message: 'first' }, { message: '' }, {}, { message: 'second' }] } } },
      { result: {} },
      {},
      null,
      { result: { status: 'success' } },
      { result: { errors: { error: [{ message: 'third' }] } } },
      { result: { status: 'FAILED', errors: { error: 'odd' } } },
    ];
    expect(read_batch_results(reply)).toEqual({ success_count: 1, failure_count: 7, errors: ['first', 'second', 'third'] });
  });

  it('one SUCCESS and one failure with a message and an empty message: 1, 1, 1', () => {
    expect(read_batch_results([{ result: { status: 'SUCCESS' } }, { result: { errors: { error: [{ message: 'bad' }, { message: '' }] } } }])).toEqual({
      success_count: 1,
      failure_count: 1,
      errors: ['bad'],
    });
  });

  it.each([[{ objects: [] }], [null], ['x']])('a reply that is not a list fails (%j)', (body) => {
    expect(() => read_batch_results(body)).toThrow(NOT_A_LIST_MESSAGE);
  });

  it('an empty list is 0 and 0', () => expect(read_batch_results([])).toEqual({ success_count: 0, failure_count: 0, errors: [] }));
});

describe('mode and template', () => {
  it('changing the mode writes the template and keeps the notice and the URL text', () => {
    const { wb } = setup({ insert_text: 'mine', import_source_name: 'a.csv', import_notice: 'Created X', import_url_text: 'u', insert_error: 'e', insert_result: { success_count: 1, failure_count: 0, errors: [] } });
    change_insert_mode(wb, 'object');
    const s = state_of(wb);
    expect([s.insert_mode, s.insert_text, s.import_source_name, s.import_notice, s.import_url_text, s.insert_error, s.insert_result]).toEqual([
      'object', insert_template('object', ARTICLE), '', 'Created X', 'u', '', null,
    ]);
  });

  it('reset template also empties the notice', () => {
    const { wb } = setup({ insert_mode: 'schema', insert_text: 'mine', import_source_name: 'a.csv', import_notice: 'n', insert_error: 'e' });
    reset_insert_template(wb);
    const s = state_of(wb);
    expect([s.insert_text, s.import_source_name, s.import_notice, s.insert_error, s.insert_result]).toEqual([insert_template('schema', null), '', '', '', null]);
  });
});

describe('submit_insert', () => {
  it('an empty editor in schema mode posts {} with the JSON content type first and the database headers', async () => {
    const { wb, calls } = setup({ insert_mode: 'schema', insert_text: '', connection_type: 'cluster', api_key: 'k', endpoint_text: 'db.example.org' }, (url) =>
      url.endsWith('/v1/schema') && calls.length === 1 ? reply(422, '', 'Unprocessable Entity') : reply(200, '{"classes":[]}'),
    );
    await submit_insert(wb);
    expect(calls.map((c) => [c.method, c.url, c.body])).toEqual([['POST', 'https://db.example.org/v1/schema', '{}']]);
    expect(Object.keys(calls[0]!.headers)).toEqual(['Content-Type', 'Authorization', 'X-Weaviate-Api-Key']);
    expect([state_of(wb).insert_error, state_of(wb).submitting_insert, state_of(wb).insert_result]).toEqual(['Weaviate returned 422 Unprocessable Entity', false, null]);
  });

  it('a created schema reports 1 inserted and reconnects, which shows the overview and keeps the editor', async () => {
    const { wb, calls } = setup({ insert_mode: 'schema', current_view: 'insert', insert_text: '{"class":"New"}' }, () =>
      calls.length === 1 ? reply(200, '{}') : reply(200, JSON.stringify({ classes: [...SCHEMA.classes, { class: 'New' }] })),
    );
    await submit_insert(wb);
    expect(state_of(wb).insert_result).toEqual({ success_count: 1, failure_count: 0, errors: [] });
    // After the reconnect, the server's version, the aliases and the counts are asked without holding it up.
    await vi.waitFor(() => expect(calls.map((c) => [c.method, c.url])).toHaveLength(5));
    expect(calls.map((c) => [c.method, c.url])).toEqual([
      ['POST', 'http://localhost:8083/v1/schema'],
      ['GET', 'http://localhost:8083/v1/schema'],
      ['GET', 'http://localhost:8083/v1/meta'],
      ['GET', 'http://localhost:8083/v1/aliases'],
      ['POST', 'http://localhost:8083/v1/graphql'],
    ]);
    // The current collection stays current, so the editor keeps its text and the result.
    expect([state_of(wb).current_view, state_of(wb).insert_text, state_of(wb).insert_result])
      .toEqual(['overview', '{"class":"New"}', { success_count: 1, failure_count: 0, errors: [] }]);
  });

  it('object mode completes a bare document with the current collection', async () => {
    const { wb, calls } = setup({ insert_mode: 'object', insert_text: '{"title": "x"}' }, () => reply(200, '{"id":"1"}'));
    await submit_insert(wb);
    expect(calls.map((c) => [c.url, c.body])).toEqual([['http://localhost:8083/v1/objects', '{"class":"Article","properties":{"title":"x"}}']]);
    expect(state_of(wb).insert_result).toEqual({ success_count: 1, failure_count: 0, errors: [] });
  });

  it('batch mode counts the reply', async () => {
    const { wb, calls } = setup({ insert_text: '[{"title": "a"}, {"title": "b"}]' }, () =>
      reply(200, JSON.stringify([{ result: { status: 'SUCCESS' } }, { result: { errors: { error: [{ message: 'no' }] } } }])),
    );
    await submit_insert(wb);
    expect(calls[0]!.body).toBe('{"objects":[{"class":"Article","properties":{"title":"a"}},{"class":"Article","properties":{"title":"b"}}]}');
    expect(state_of(wb).insert_result).toEqual({ success_count: 1, failure_count: 1, errors: ['no'] });
  });

  it.each<[string, Partial<WorkbenchState>, string]>([
    ['invalid JSON', { insert_text: '{ nope' }, 'JSON'],
    ['white space only', { insert_text: '  ' }, 'JSON'],
    ['empty batch', { insert_text: '[]' }, EMPTY_BATCH_MESSAGE],
    ['null document', { insert_text: 'null' }, NULL_DOCUMENT_MESSAGE],
    ['no collection', { insert_text: '[{"a":1}]', loaded_schema: { classes: [] } }, BATCH_CLASS_MESSAGE],
    ['object mode, no collection', { insert_mode: 'object', insert_text: '{"a":1}', loaded_schema: {} }, OBJECT_CLASS_MESSAGE],
  ])('%s fails before sending anything and keeps the editor text', async (_, over, message) => {
    const { wb, calls } = setup(over);
    const text = state_of(wb).insert_text;
    await submit_insert(wb);
    expect(calls).toEqual([]);
    expect(state_of(wb).insert_error).toContain(message);
    expect(state_of(wb).insert_text).toBe(text);
    expect(state_of(wb).submitting_insert).toBe(false);
  });

  it.each<[string, HttpResponse | Error | string, string]>([
    ['a batch reply that is not JSON', reply(200, '<html>'), 'JSON'],
    ['a batch reply that is not a list', reply(200, '{"error":[]}'), NOT_A_LIST_MESSAGE],
    ['a transport failure', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['a failure without a message', '', 'Unable to insert objects'],
  ])('%s shows its message', async (_, answer, message) => {
    const { wb } = setup({ insert_text: '[{"a":1}]' });
    wb.fetch = async () => {
      if (answer instanceof Error || typeof answer === 'string') throw answer;
      return answer;
    };
    await submit_insert(wb);
    expect(state_of(wb).insert_error).toContain(message);
    expect(state_of(wb).insert_result).toBeNull();
  });

  it('works with the mode, text and collection of the moment it started', async () => {
    let release: (r: HttpResponse) => void = () => undefined;
    const { wb, calls } = setup({ insert_text: '[{"title":"a"}]' });
    wb.fetch = async (target, options) => {
      calls.push({ url: String(target), method: 'POST', headers: {}, body: String(options?.body) });
      return new Promise((resolve) => (release = resolve));
    };
    const running = submit_insert(wb);
    expect(state_of(wb).submitting_insert).toBe(true);
    set_state(wb, { insert_mode: 'object', insert_text: '{}', selected_collection_name: 'Movie' });
    release(reply(200, '[{"result":{"status":"SUCCESS"}}]'));
    await running;
    expect(calls[0]!.body).toBe('{"objects":[{"class":"Article","properties":{"title":"a"}}]}');
    expect(state_of(wb).insert_result).toEqual({ success_count: 1, failure_count: 0, errors: [] });
  });
});
