// The Objects view's model: listing, search, copy, update and delete, and the only writer of the view's fields.

import { call_database, call_database_json, connected } from '../database/client.ts';
import { GRAPHQL_PATH, listing_path, object_path, references_path, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query } from '../database/queries.ts';
import { read_count, read_counts, read_graphql, read_listing, read_search_results, read_tenants } from '../database/replies.ts';
import { end_run, is_abort, start_run, type Run } from '../database/runs.ts';
import { collection_name, collections, current_collection } from '../state/derived.ts';
import { compact_json, pretty_json, read_json } from '../state/json.ts';
import type { ObjectRecord, ObjectsLayout, SearchMode, WorkbenchState } from '../state/state.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { ensure_tenants, multi_tenant_collection, needs_tenant } from '../tenants/tenants.ts';
import { save_file, type SaveFile } from './download.ts';
import { collection_columns, format_rows, object_row, property_columns, type ObjectRow } from './export_format.ts';
import {
  count_query, effective_search_mode, is_listing, list_query, listed_values, merge_properties, page_query, refused_window, same_query, split_edit, window_note,
  type ListQuery,
} from './search.ts';
import { filterable_properties, fitted_value, indexes_null_state, operators_for, type FilterJoin, type FilterRow } from './where.ts';

const COPY_CONFIRMATION_MS = 1500;
/** The listing and the searches share one channel: the latest of them fills the list. */
const LIST_CHANNEL = 'objects';
const COUNT_CHANNEL = 'objects/count';
const save_channel = (id: string) => `objects/save/${id}`;
const delete_channel = (id: string) => `objects/delete/${id}`;

const current_name = (state: WorkbenchState): string => {
  const current = current_collection(state);
  return current ? collection_name(current) : '';
};

const without = (ids: readonly string[], id: string): string[] => ids.filter((other) => other !== id);

export const objects_model: ViewModel = {
  select(wb) {
    // A listing of the collection left behind is over; its reply must not fill the new collection's list.
    end_run(wb, LIST_CHANNEL, { abort: false });
    end_run(wb, COUNT_CHANNEL, { abort: false });
    return {
      object_list: [],
      objects_error: '',
      objects_loading: false,
      editing_object_id: null,
      pending_delete_object_id: null,
      // Filters, order and pages name the properties of the collection left behind.
      filter_rows: [],
      sort_property: '',
      ...NO_PAGES,
      hidden_columns: [],
      open_row_id: null,
    };
  },
  show(wb, name) {
    void ensure_tenants(wb);
    void load_objects(wb, name);
  },
};

/** No list read: no query, no pages, no count. */
const NO_PAGES = { listed_query: null, page_index: 0, page_starts: [0], page_cursors: [''], page_more: false, object_count: null } as const;

/** Fills the list with the first page of Browse for a collection (by default the current one). */
export async function load_objects(wb: Workbench, name: string = current_name(wb.store.get())): Promise<void> {
  if (name === '') {
    wb.store.update({ object_list: [] });
    return;
  }
  return start_query(wb, 'browse');
}

/** Runs the search of the effective mode; browse lists instead. Both start at the first page. */
export async function run_search(wb: Workbench): Promise<void> {
  const state = wb.store.get();
  const mode = effective_search_mode(state);
  if (mode === 'browse') return load_objects(wb);
  if (!current_collection(state)) return;
  return start_query(wb, mode);
}

/** Starts the query the form describes at its first page; a form that cannot be sent says why and sends nothing. */
function start_query(wb: Workbench, mode: SearchMode): Promise<void> {
  const query = list_query(wb.store.get(), mode);
  if ('error' in query) {
    wb.store.update({ objects_error: query.error });
    return Promise.resolve();
  }
  return load_page(wb, query, 0);
}

/**
 * Shows the next or the previous page of the list shown. The pages belong to the query the list was
 * started with: when the form asks something else by now (another filter, order, page size, search,
 * tenant), the new query starts at its first page instead.
 */
export function turn_page(wb: Workbench, step: 1 | -1): Promise<void> {
  const state = wb.store.get();
  const held = state.listed_query;
  const draft = list_query(state);
  if (held === null || 'error' in draft || !same_query(draft, held)) return run_search(wb);
  const page = state.page_index + step;
  return page < 0 ? Promise.resolve() : load_page(wb, held, page);
}

/**
 * Fills the list with one page of a query. Plain Browse reads the REST listing and continues with its
 * cursor (`after` = the last id of the page before), so that deep pages cost no more than the first; a
 * filtered or sorted Browse and the searches ask GraphQL with `offset`, up to the server's result window.
 * A page begins where the page before it ends now (a delete on it moves the rest up). A multi-tenant
 * collection reads the chosen tenant, and nothing until one is chosen (the view says so).
 */
async function load_page(wb: Workbench, query: ListQuery, page: number): Promise<void> {
  const state = wb.store.get();
  if (needs_tenant(state)) {
    end_run(wb, LIST_CHANNEL);
    wb.store.update({ object_list: [], objects_loading: false });
    return;
  }
  const { collection: name, limit, tenant } = query;
  const listing = is_listing(query);
  const turning = page > 0 && state.listed_query === query;
  const start = !turning ? 0 : page <= state.page_index ? state.page_starts[page] : state.page_starts[state.page_index]! + state.object_list.length;
  const after = listing ? (turning ? state.page_cursors[page] : '') : '';
  if (start === undefined || after === undefined) return;
  const window = state.result_window;
  if (!listing && start >= window) return;

  const run = start_run(wb, LIST_CHANNEL);
  wb.store.update({ objects_loading: true, objects_error: '', ...(query.mode === 'browse' ? {} : { object_list: [] }) });
  try {
    let objects: ObjectRecord[];
    const collection = current_collection(state);
    if (listing) {
      objects = await call_database_json(wb, connected(wb), { path: listing_path(name, limit, { after, tenant }), signal: run.signal }, read_listing);
    } else {
      const known = new Set(collections(state).map(collection_name));
      const text = page_query(query, collection, start, window, known);
      const document = await call_database_json(wb, connected(wb), { method: 'POST', path: GRAPHQL_PATH, body: { query: text }, signal: run.signal }, read_graphql);
      if (document.errors !== undefined && document.errors !== null) throw new Error(compact_json(document.errors));
      objects = read_search_results(document, name);
      if (collection) objects = objects.map((object) => listed_values(object, collection));
    }
    if (!run.current()) return;
    const asked = listing ? limit : Math.min(limit, window - start);
    const last = objects.at(-1);
    const next_cursor = listing && objects.length === limit && last ? object_row(last).id : '';
    wb.store.update((s) => ({
      object_list: objects,
      listed_query: query,
      page_index: page,
      page_starts: [...(page === 0 ? [] : s.page_starts.slice(0, page)), start],
      page_cursors: [...(page === 0 ? [''] : s.page_cursors.slice(0, page + 1)), next_cursor],
      page_more: objects.length === asked,
      open_row_id: null,
      // A first page that is not full is the whole result; otherwise Browse asks for the total after the page.
      ...(page > 0 ? {} : { object_count: query.mode === 'browse' && objects.length < asked ? objects.length : null }),
    }));
    if (page === 0 && query.mode === 'browse' && objects.length === asked) void load_count(wb, query);
  } catch (failure) {
    if (is_abort(failure) || !run.current()) return;
    const message = failure_message(failure, query.mode === 'browse' ? 'Unable to load objects' : 'Search failed');
    const refused = refused_window(message);
    if (refused !== null) {
      // The page lies beyond the server's window: the page shown before stays, and the line says why it ends there.
      wb.store.update({ result_window: refused, object_list: state.object_list, objects_error: window_note(refused) });
      return;
    }
    // The list is empty now, and with it its pages: the next listing starts anew.
    wb.store.update({ object_list: [], ...NO_PAGES, objects_error: message });
  } finally {
    if (run.latest()) wb.store.update({ objects_loading: false });
  }
}

/** The number of objects a Browse query finds; it is kept only while the list still shows that query. */
async function load_count(wb: Workbench, query: ListQuery): Promise<void> {
  const run = start_run(wb, COUNT_CHANNEL);
  try {
    const document = await call_database_json(
      wb,
      connected(wb),
      { method: 'POST', path: GRAPHQL_PATH, body: { query: count_query(query.collection, query.where, query.tenant) }, signal: run.signal },
      read_graphql,
    );
    if (run.current() && wb.store.get().listed_query === query) wb.store.update({ object_count: read_count(document, query.collection) });
  } catch {
    // Without a count the range shows no total.
  }
}

/** Ends the listing or search in flight; the list stays as it is. */
export function cancel_search(wb: Workbench): void {
  end_run(wb, LIST_CHANNEL);
  wb.store.update({ objects_loading: false });
}

export type SearchSettings = Partial<Pick<WorkbenchState, 'search_mode' | 'search_text' | 'result_limit' | 'certainty' | 'max_distance' | 'target_vector'>>;

export function change_search(wb: Workbench, settings: SearchSettings): void {
  wb.store.update(settings);
}

export function choose_search_mode(wb: Workbench, mode: SearchMode): void {
  wb.store.update({ search_mode: mode });
}

export function clear_objects(wb: Workbench): void {
  end_run(wb, COUNT_CHANNEL);
  wb.store.update({ object_list: [], objects_error: '', ...NO_PAGES, open_row_id: null });
}

export const COPY_FAILED_MESSAGE = 'Could not copy the ID: the clipboard refused it.';

/** Puts an identifier on the clipboard; the confirmation shows only once the clipboard took it. Every copy has its own timer. */
export async function copy_object_id(wb: Workbench, id: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<void> {
  try {
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(id);
  } catch {
    wb.store.update({ objects_error: COPY_FAILED_MESSAGE });
    return;
  }
  wb.store.update({ copied_object_id: id });
  setTimeout(() => wb.store.update({ copied_object_id: null }), COPY_CONFIRMATION_MS);
}

/** Opens a card's edit box with its properties; any other edit box or confirmation closes. */
export function start_edit(wb: Workbench, id: string, object: ObjectRecord): void {
  wb.store.update({ editing_object_id: id, edit_text: pretty_json(object_row(object).properties), edit_error: '', pending_delete_object_id: null });
}

export function set_edit_text(wb: Workbench, text: string): void {
  wb.store.update({ edit_text: text });
}

export function cancel_edit(wb: Workbench): void {
  wb.store.update({ editing_object_id: null, edit_text: '', edit_error: '' });
}

export function ask_delete(wb: Workbench, id: string): void {
  wb.store.update({ pending_delete_object_id: id, editing_object_id: null });
}

export function cancel_delete(wb: Workbench): void {
  wb.store.update({ pending_delete_object_id: null });
}

/**
 * An object after a save of its properties: a listed object holds them in `properties`, a search result
 * at its top beside `_additional`.
 */
function with_edit(object: ObjectRecord, edited: unknown): ObjectRecord {
  if (typeof object.id === 'string') return { ...object, properties: merge_properties(object.properties, edited) } as ObjectRecord;
  const { _additional, ...properties } = object;
  return { ...(merge_properties(properties, edited) as ObjectRecord), ...(_additional === undefined ? {} : { _additional }) };
}

/**
 * Sends the edit box as the object's new properties. The outcome belongs to this card: it closes or marks
 * this card's edit box only while that box is still the open one; a failure after the user moved on to
 * another card goes to the view's error line, naming the object.
 */
export async function update_object(wb: Workbench, id: string, collection: string): Promise<void> {
  const run = start_run(wb, save_channel(id));
  wb.store.update((s) => ({ saving_edit_ids: [...without(s.saving_edit_ids, id), id], edit_error: '' }));
  try {
    const state = wb.store.get();
    const { edit_text, chosen_tenant: tenant } = state;
    const edited: unknown = read_json(edit_text);
    const object = state.object_list.find((o) => object_row(o).id === id);
    const definition = collections(state).find((c) => collection_name(c) === collection) ?? null;
    const { properties, references } = split_edit(edited, object ? object_row(object).properties : undefined, definition);
    const connection = connected(wb);
    if (references.length === 0 || Object.keys(properties as object).length > 0) {
      // The server reads the tenant of a change from the body; the address names it as well.
      const body = tenant === '' ? { properties } : { properties, tenant };
      await call_database(wb, connection, { method: 'PATCH', path: object_path(collection, id, tenant), body, signal: run.signal });
    }
    for (const [name, list] of references) {
      const body = list.map((ref) => ({ beacon: (ref as { beacon?: unknown })?.beacon }));
      await call_database(wb, connection, { method: 'PUT', path: references_path(collection, id, name, tenant), body, signal: run.signal });
    }
    if (!run.current()) return;
    wb.store.update((s) => ({
      object_list: s.object_list.map((o) => (object_row(o).id === id ? with_edit(o, edited) : o)),
      ...(s.editing_object_id === id ? { editing_object_id: null, edit_text: '' } : {}),
    }));
  } catch (failure) {
    if (is_abort(failure) || !run.current()) return;
    const message = failure_message(failure, 'Update failed');
    wb.store.update((s) => (s.editing_object_id === id ? { edit_error: message } : { objects_error: `Saving object ${id} failed: ${message}` }));
  } finally {
    if (run.latest()) wb.store.update((s) => ({ saving_edit_ids: without(s.saving_edit_ids, id) }));
  }
}

/** Deletes an object; the outcome belongs to its card alone. */
export async function delete_object(wb: Workbench, id: string, collection: string): Promise<void> {
  const run = start_run(wb, delete_channel(id));
  wb.store.update((s) => ({ deleting_object_ids: [...without(s.deleting_object_ids, id), id] }));
  try {
    const path = object_path(collection, id, wb.store.get().chosen_tenant);
    await call_database(wb, connected(wb), { method: 'DELETE', path, signal: run.signal });
    if (!run.current()) return;
    wb.store.update((s) => {
      const object_list = s.object_list.filter((o) => object_row(o).id !== id);
      // The object was one the listed query found: its count has one fewer.
      const counted = object_list.length < s.object_list.length && s.object_count !== null;
      return {
        object_list,
        ...(counted ? { object_count: Math.max(0, s.object_count! - 1) } : {}),
        ...(s.pending_delete_object_id === id ? { pending_delete_object_id: null } : {}),
      };
    });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ objects_error: failure_message(failure, 'Delete failed') });
  } finally {
    if (run.latest()) wb.store.update((s) => ({ deleting_object_ids: without(s.deleting_object_ids, id) }));
  }
}

/** A new filter row on the first property, with the first operator its type offers. */
export function add_filter_row(wb: Workbench): void {
  const collection = current_collection(wb.store.get());
  const first = filterable_properties(collection)[0];
  if (!first) return;
  const operator = operators_for(first.data_type, indexes_null_state(collection))[0]!;
  const row = { property: first.name, operator, value: '' };
  wb.store.update((s) => ({ filter_rows: [...s.filter_rows, { ...row, value: fitted_value(row, first.data_type) }] }));
}

/** Changes a row; another property keeps the operator only where its type offers it. */
export function change_filter_row(wb: Workbench, index: number, change: Partial<FilterRow>): void {
  const collection = current_collection(wb.store.get());
  wb.store.update((s) => ({
    filter_rows: s.filter_rows.map((row, i) => {
      if (i !== index) return row;
      const changed = { ...row, ...change };
      const property = filterable_properties(collection).find((p) => p.name === changed.property);
      const offered = property ? operators_for(property.data_type, indexes_null_state(collection)) : [];
      if (!property) return changed;
      const fitted = offered.includes(changed.operator) ? changed : { ...changed, operator: offered[0]! };
      return { ...fitted, value: fitted_value(fitted, property.data_type) };
    }),
  }));
}

export function remove_filter_row(wb: Workbench, index: number): void {
  wb.store.update((s) => ({ filter_rows: s.filter_rows.filter((_, i) => i !== index) }));
}

export function set_filter_join(wb: Workbench, join: FilterJoin): void {
  wb.store.update({ filter_join: join });
}

export function change_sort(wb: Workbench, sort: Partial<Pick<WorkbenchState, 'sort_property' | 'sort_order'>>): void {
  wb.store.update(sort);
}

/** Puts the filter, as the argument of a GraphQL query, on the clipboard. */
export async function copy_where(wb: Workbench, where: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<void> {
  try {
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(`where: ${where}`);
  } catch {
    wb.store.update({ objects_error: 'Could not copy the filter: the clipboard refused it.' });
  }
}

/** The table's row shows its card (with copy, edit and delete as in the cards). */
export function open_row(wb: Workbench, id: string): void {
  wb.store.update((s) => ({ open_row_id: s.open_row_id === id ? null : id }));
}

export function toggle_column(wb: Workbench, name: string): void {
  wb.store.update((s) => ({ hidden_columns: s.hidden_columns.includes(name) ? without(s.hidden_columns, name) : [...s.hidden_columns, name] }));
}

/** Cards draw every object, so they keep to the page sizes up to CARD_LIMIT; the table takes larger pages. */
export const CARD_LIMIT = 100;

/**
 * Cards keep to CARD_LIMIT objects a page: a list of a larger page is read again as the first page of its
 * query at that size, rather than drawn as thousands of cards.
 */
export function set_layout(wb: Workbench, layout: ObjectsLayout): void {
  const { result_limit, listed_query } = wb.store.get();
  const fits = layout === 'table' || result_limit <= CARD_LIMIT;
  const reread = layout === 'cards' && listed_query !== null && listed_query.limit > CARD_LIMIT;
  wb.store.update({ objects_layout: layout, ...(fits ? {} : { result_limit: CARD_LIMIT }), ...(reread ? { object_list: [], open_row_id: null } : {}) });
  if (reread) void load_page(wb, { ...listed_query, limit: CARD_LIMIT }, 0);
}

const EXPORT_CHANNEL = 'objects/export';
/** Objects read per request when the whole collection is exported. */
export const EXPORT_PAGE_SIZE = 500;

export function change_export(wb: Workbench, settings: Partial<Pick<WorkbenchState, 'export_format' | 'export_scope' | 'export_for_spreadsheets'>>): void {
  wb.store.update(settings);
}

const objects_text = (n: number): string => `${n} ${n === 1 ? 'object' : 'objects'}`;

/**
 * The tenants a whole-collection export reads: none to name for a collection without tenants (''), the
 * chosen one, or, with none chosen, every active tenant of a multi-tenant collection (`each`: its rows
 * carry their tenant), with the number of inactive ones, which cannot be read.
 */
async function export_sources(wb: Workbench, name: string, run: Run): Promise<{ tenants: string[]; each: boolean; inactive: number }> {
  const state = wb.store.get();
  if (multi_tenant_collection(state) === null || state.chosen_tenant !== '') return { tenants: [state.chosen_tenant], each: false, inactive: 0 };
  const list = await call_database_json(wb, connected(wb), { path: tenants_path(name), signal: run.signal }, read_tenants);
  const tenants = list.filter((t) => t.active).map((t) => t.name);
  if (tenants.length === 0) throw new Error(`${name} has no active tenant to export.`);
  return { tenants, each: true, inactive: list.length - tenants.length };
}

/** The objects of the tenants read, in one count request; null when a count could not be read. */
async function export_total(wb: Workbench, name: string, tenants: readonly string[], run: Run): Promise<number | null> {
  const targets = tenants.map((tenant) => (tenant === '' ? { collection: name } : { collection: name, tenant }));
  try {
    const document = await call_database_json(wb, connected(wb), { method: 'POST', path: GRAPHQL_PATH, body: { query: counts_query(targets) }, signal: run.signal }, read_graphql);
    const counts = read_counts(document, targets.map((_, n) => count_alias(n)));
    return counts.includes(null) ? null : counts.reduce<number>((sum, n) => sum + (n ?? 0), 0);
  } catch (failure) {
    if (is_abort(failure)) throw failure;
    return null;
  }
}

/**
 * Exports the list shown, or the whole collection read page by page through the listing's cursor, as
 * JSON Lines or CSV. The file is handed over only once every object is in it. The file of one tenant's
 * objects is named after the collection and the tenant; a multi-tenant collection with no tenant chosen
 * exports every active tenant, each object with its tenant.
 */
export async function run_export(wb: Workbench, save: SaveFile = save_file): Promise<void> {
  const state = wb.store.get();
  const name = current_name(state);
  if (name === '' || state.exporting) return;
  const { export_format: format, export_scope: scope, chosen_tenant: chosen } = state;
  const file_name = `${chosen === '' ? name : `${name}-${chosen}`}.${format}`;
  const run = start_run(wb, EXPORT_CHANNEL);
  let rows: ObjectRow[] = [];
  // What an export of every tenant read, and what it could not.
  let source = '';
  let skipped = '';
  wb.store.update({ exporting: true, export_notice: '', export_progress: { done: 0, total: scope === 'result' ? state.object_list.length : null } });
  try {
    if (scope === 'result') {
      rows = state.object_list.map(object_row);
    } else {
      const { tenants, each, inactive } = await export_sources(wb, name, run);
      if (!run.current()) return;
      if (each) {
        source = ` from ${tenants.length} ${tenants.length === 1 ? 'tenant' : 'tenants'}`;
        if (inactive > 0) skipped = `; ${inactive} inactive ${inactive === 1 ? 'tenant was' : 'tenants were'} not exported`;
      }
      const counted = await export_total(wb, name, tenants, run);
      if (!run.current()) return;
      wb.store.update({ export_progress: { done: 0, total: counted } });
      for (const tenant of tenants) {
        let after = '';
        for (;;) {
          const page = await call_database_json(wb, connected(wb), { path: listing_path(name, EXPORT_PAGE_SIZE, { after, tenant }), signal: run.signal }, read_listing);
          if (!run.current()) return;
          for (const object of page) rows.push(each ? { ...object_row(object), tenant } : object_row(object));
          wb.store.update({ export_progress: { done: rows.length, total: counted } });
          const last = page.at(-1);
          if (page.length < EXPORT_PAGE_SIZE || !last) break;
          after = object_row(last).id;
        }
      }
    }
    const columns = [...new Set([...collection_columns(current_collection(wb.store.get())), ...property_columns(rows)])];
    const text = format_rows(rows, format, { columns, spreadsheets: state.export_for_spreadsheets });
    const outcome = await save(file_name, text, format === 'csv' ? 'text/csv' : 'application/x-ndjson');
    wb.store.update({
      export_notice: outcome === 'cancelled' ? 'Export cancelled: no file was written.' : `Exported ${objects_text(rows.length)}${source} to ${file_name}${skipped}.`,
    });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ export_notice: `Export failed, no file was written: ${failure_message(failure, 'Export failed')}` });
  } finally {
    if (run.latest()) wb.store.update({ exporting: false, export_progress: null });
  }
}

/** Abandons the running export: nothing is saved. */
export function cancel_export(wb: Workbench): void {
  end_run(wb, EXPORT_CHANNEL);
  wb.store.update({ exporting: false, export_progress: null, export_notice: 'Export cancelled: no file was written.' });
}
