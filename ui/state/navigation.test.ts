import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import {
  collections, current_collection, filtered_collections, header_subtitle, total_property_count, view_enabled, workspace_panel,
} from './derived.ts';
import { choose_view, focus_collection, select_collection } from './navigation.ts';
import { initial_state, type WorkbenchState } from '../workbench_state.ts';
import { add_collection, VIEW_KEYS } from './session.ts';
import { create_store } from './store.ts';
import type { Workbench } from './workbench.ts';

const SCHEMA = { classes: [{ class: 'Article', properties: [{ name: 'a' }, { name: 'b' }] }, { class: 'MovieReview' }, { class: 'movie', properties: [] }] };
const state = (over: Partial<WorkbenchState> = {}): WorkbenchState => ({ ...initial_state(), ...over });

describe('initial state', () => {
  it.each([
    [{}, 'http://localhost:8083', 'dark'],
    [{ default_url_override: 'http://db:8080', stored_theme: 'light' }, 'http://db:8080', 'light'],
    [{ default_url_override: '', stored_theme: 'Light' }, 'http://localhost:8083', 'dark'],
    [{ default_url_override: 42, stored_theme: 'LIGHT' }, 'http://localhost:8083', 'dark'],
  ])('%j', (env, endpoint, theme) => {
    const s = initial_state(env);
    expect([s.endpoint_text, s.theme, s.current_view, s.result_limit, s.certainty, s.insert_mode]).toEqual([endpoint, theme, 'overview', 10, 0.7, 'batch']);
  });
});

describe('derived values', () => {
  it('before a connect', () => {
    const s = state();
    expect([collections(s), total_property_count(s), current_collection(s), header_subtitle(s)])
      .toEqual([[], 0, null, 'Connect to inspect schemas, objects, GraphQL, and vectors']);
    expect(VIEW_KEYS.filter((v) => view_enabled(s, v))).toEqual(['overview']);
    expect(workspace_panel({ ...s, current_view: 'schema' })).toBe('empty');
  });

  it('with a schema', () => {
    const s = state({ loaded_schema: SCHEMA, selected_collection_name: 'movie' });
    expect(total_property_count(s)).toBe(2);
    expect(header_subtitle(s)).toBe('movie collection - 0 fields');
    expect(header_subtitle({ ...s, selected_collection_name: 'gone' })).toBe('Article collection - 2 fields');
    expect(VIEW_KEYS.filter((v) => !view_enabled(s, v))).toEqual(['tenants']);
  });

  it.each([
    [{ enabled: true }, true],
    [{ enabled: false }, false],
    [{ enabled: 'yes' }, false],
    [null, false],
  ])('the Tenants tab with multi-tenancy %j: %s', (multiTenancyConfig, enabled) => {
    const s = state({ loaded_schema: { classes: [{ class: 'Ticket', multiTenancyConfig }] }, selected_collection_name: 'Ticket' });
    expect(view_enabled(s, 'tenants')).toBe(enabled);
    expect(VIEW_KEYS.filter((v) => v !== 'tenants').every((v) => view_enabled(s, v))).toBe(true);
  });

  it.each([
    ['', ['Article', 'MovieReview', 'movie']],
    ['   ', ['Article', 'MovieReview', 'movie']],
    ['MOV', ['MovieReview', 'movie']],
    [' review ', ['MovieReview']],
    ['zzz', []],
    // An alias finds the collection it points to.
    ['press', ['Article']],
    ['rev', ['MovieReview']],
  ])('filter %j', (filter, names) => {
    const aliases = new Map([['Article', ['Press', 'News']]]);
    expect(filtered_collections(state({ loaded_schema: SCHEMA }), filter, aliases).map((c) => c.class)).toEqual(names);
  });

  it('a schema without collections enables Overview, Insert and the views of the whole database only', () => {
    const s = state({ loaded_schema: {} });
    expect(VIEW_KEYS.filter((v) => view_enabled(s, v))).toEqual(['overview', 'insert', 'cluster', 'backups', 'aliases', 'users']);
    for (const view of ['insert', 'cluster', 'backups', 'aliases', 'users'] as const) expect(workspace_panel({ ...s, current_view: view })).toBe('view');
  });
});

describe('navigation', () => {
  const wb = (over: Partial<WorkbenchState> = {}): Workbench =>
    test_workbench({ ...state({ loaded_schema: SCHEMA, ...over }) }, async () => {
      throw new Error('no requests expected');
    });

  it('select_collection opens Schema from Overview and keeps any other view', () => {
    const w = wb({ object_list: [{ a: 1 }], objects_error: 'x', editing_object_id: 'id', graphql_error: 'e', insert_result: { success_count: 1, failure_count: 0, errors: [] } });
    select_collection(w, SCHEMA.classes[1]!);
    let s = state_of(w);
    expect([s.current_view, s.selected_collection_name, s.open_collection_choice, s.object_list, s.objects_error, s.editing_object_id, s.graphql_error, s.insert_result])
      .toEqual(['schema', 'MovieReview', 'MovieReview', [], '', null, '', null]);
    set_state(w, { current_view: 'raw' });
    select_collection(w, SCHEMA.classes[2]!);
    s = state_of(w);
    expect([s.current_view, s.selected_collection_name]).toEqual(['raw', 'movie']);
    select_collection(w, SCHEMA.classes[0]!, 'index');
    expect(state_of(w).current_view).toBe('index');
  });

  it('focus_collection: the empty choice shows Overview and keeps the selection; an unknown name does nothing more', () => {
    const w = wb({ selected_collection_name: 'movie', current_view: 'raw' });
    focus_collection(w, '');
    expect([state_of(w).current_view, state_of(w).selected_collection_name]).toEqual(['overview', 'movie']);
    focus_collection(w, 'Article');
    expect([state_of(w).current_view, state_of(w).selected_collection_name]).toEqual(['schema', 'Article']);
    focus_collection(w, 'article');
    expect([state_of(w).open_collection_choice, state_of(w).selected_collection_name]).toEqual(['article', 'Article']);
  });

  it('choose_view refuses a disabled tab', () => {
    const w: Workbench = { ...wb(), store: create_store() };
    choose_view(w, 'schema');
    expect(state_of(w).current_view).toBe('overview');
    set_state(w, { loaded_schema: {} });
    choose_view(w, 'insert');
    expect(state_of(w).current_view).toBe('insert');
  });
});

describe('a collection made or changed outside a reload', () => {
  it.each([
    ['a changed one keeps its place', { class: 'MovieReview', description: 'changed' }, ['Article', 'MovieReview', 'movie'], 1],
    ['the name is matched without letter case', { class: 'ARTICLE' }, ['ARTICLE', 'MovieReview', 'movie'], 0],
    ['a new one comes last', { class: 'Restored' }, ['Article', 'MovieReview', 'movie', 'Restored'], 3],
  ])('%s', (_, definition, names, at) => {
    const wb = test_workbench({ loaded_schema: SCHEMA }, () => Promise.reject(new Error('no requests')));
    add_collection(wb, definition);
    const list = collections(state_of(wb));
    expect(list.map((c) => c.class)).toEqual(names);
    expect(list[at]).toBe(definition);
  });
});
