// The list of the Objects view: Browse and the searches, their pages and their count. What a page asks is
// one query value built from the view's part when the list starts; the pager turns the pages of the query
// the list holds.

import { consistency_of } from '../cluster/consistency.ts';
import { GRAPHQL_PATH, listing_path } from '../database/paths.ts';
import { collection_name } from '../database/records.ts';
import { read_count, read_graphql, read_listing, read_search_results } from '../database/replies.ts';
import { collections, current_collection, current_name } from '../state/derived.ts';
import { cancel_request, drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant, needs_tenant } from '../tenants/tenants.ts';
import { compact_json } from '../transport/json.ts';
import { object_row } from './export_format.ts';
import { NO_PAGES, objects_part, type ObjectsLayout, type ObjectsState } from './objects_state.ts';
import {
  count_query, cursor_query, effective_search_mode, is_listing, list_query, listed_values, page_query, refused_window, same_query, window_note,
  type ListQuery, type QueryForm, type SearchMode,
} from './search.ts';

/** The channel of the list's count; the listing and the searches share the view's own channel. */
const COUNT_CHANNEL = 'count';

/** What the query is built from now: the current collection, the chosen tenant and the view's form. */
export function query_form(wb: Workbench): QueryForm {
  return { ...session(wb), ...wb.store.read(objects_part), chosen_tenant: chosen_tenant(wb), consistency: consistency_of(wb) };
}

/** Ends the list's requests in flight, unseen: the collection or tenant they belong to is left. */
export function drop_list(wb: Workbench): void {
  drop_request(wb, objects_part);
  drop_request(wb, objects_part, COUNT_CHANNEL);
}

/** Fills the list with the first page of Browse for a collection (by default the current one). */
export async function load_objects(wb: Workbench, name: string = current_name(session(wb))): Promise<void> {
  if (name === '') {
    wb.store.write(objects_part, { object_list: [] });
    return;
  }
  return start_query(wb, 'browse');
}

/** Runs the search of the effective mode; browse lists instead. Both start at the first page. */
export async function run_search(wb: Workbench): Promise<void> {
  // A search shows its list: the columns side by side close (a reply of theirs still coming finds them closed).
  if (wb.store.read(objects_part).compare !== null) wb.store.write(objects_part, { compare: null });
  const form = query_form(wb);
  const mode = effective_search_mode(form);
  if (mode === 'browse') return load_objects(wb);
  if (!current_collection(form)) return;
  return start_query(wb, mode);
}

/** Starts the query the form describes at its first page; a form that cannot be sent says why and sends nothing. */
function start_query(wb: Workbench, mode: SearchMode): Promise<void> {
  const query = list_query(query_form(wb), mode);
  if ('error' in query) {
    wb.store.write(objects_part, { objects_error: query.error });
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
  const state = wb.store.read(objects_part);
  const held = state.listed_query;
  const draft = list_query(query_form(wb));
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
function load_page(wb: Workbench, query: ListQuery, page: number): Promise<void> {
  const state = wb.store.read(objects_part);
  const current = session(wb);
  if (needs_tenant(current, chosen_tenant(wb))) {
    cancel_request(wb, objects_part, { busy: 'objects_loading' });
    wb.store.write(objects_part, { object_list: [] });
    return Promise.resolve();
  }
  const { collection: name, limit, tenant } = query;
  const listing = is_listing(query);
  const turning = page > 0 && state.listed_query === query;
  const start = !turning ? 0 : page <= state.page_index ? state.page_starts[page] : state.page_starts[state.page_index]! + state.object_list.length;
  const after = listing ? (turning ? state.page_cursors[page] : '') : '';
  if (start === undefined || after === undefined) return Promise.resolve();
  const window = state.result_window;
  if (!listing && start >= window) return Promise.resolve();
  const collection = current_collection(current);

  return run_request(wb, {
    part: objects_part,
    busy: 'objects_loading',
    error: 'objects_error',
    failure: query.mode === 'browse' ? 'Unable to load objects' : 'Search failed',
    start: query.mode === 'browse' ? {} : { object_list: [] },
    async work(db) {
      // The REST listing takes no consistency level: a replicated collection's listing asks GraphQL, with the same cursor.
      if (listing && query.consistency === '') return db.json({ path: listing_path(name, limit, { after, tenant, include: query.with_vectors ? 'vector' : '' }) }, read_listing);
      const known = new Set(collections(current).map(collection_name));
      const text = listing ? cursor_query(query, collection, after, known) : page_query(query, collection, start, window, known);
      const document = await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: text } }, read_graphql);
      if (document.errors !== undefined && document.errors !== null) throw new Error(compact_json(document.errors));
      const objects = read_search_results(document, name);
      return collection ? objects.map((object) => listed_values(object, collection)) : objects;
    },
    apply(objects) {
      const asked = listing ? limit : Math.min(limit, window - start);
      const last = objects.at(-1);
      const next_cursor = listing && objects.length === limit && last ? object_row(last).id : '';
      wb.store.write(objects_part, (s) => ({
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
    },
    failed(message) {
      const refused = refused_window(message);
      // The page lies beyond the server's window: the page shown before stays, and the line says why it ends there.
      if (refused !== null) wb.store.write(objects_part, { result_window: refused, object_list: state.object_list, objects_error: window_note(refused) });
      // The list is empty now, and with it its pages: the next listing starts anew.
      else wb.store.write(objects_part, { object_list: [], ...NO_PAGES, objects_error: message });
    },
  });
}

/** The number of objects a Browse query finds; it is kept only while the list still shows that query. */
function load_count(wb: Workbench, query: ListQuery): Promise<void> {
  return run_request(wb, {
    part: objects_part,
    channel: COUNT_CHANNEL,
    work: (db) => db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: count_query(query.collection, query.where, query.tenant) } }, read_graphql),
    apply: (document) => {
      if (wb.store.read(objects_part).listed_query === query) wb.store.write(objects_part, { object_count: read_count(document, query.collection) });
    },
    // Without a count the range shows no total.
    failed: () => undefined,
  });
}

/** Ends the listing or search in flight; the list stays as it is. */
export function cancel_search(wb: Workbench): void {
  cancel_request(wb, objects_part, { busy: 'objects_loading' });
}

export type SearchSettings = Partial<
  Pick<ObjectsState, 'search_mode' | 'search_text' | 'result_limit' | 'certainty' | 'max_distance' | 'target_vector' | 'alpha' | 'fusion' | 'explain_score' | 'with_vectors'>
>;

export function change_search(wb: Workbench, settings: SearchSettings): void {
  wb.store.write(objects_part, settings);
}

/** Searches the collection for the objects nearest to one, by a named vector (else the chosen target, or the collection's own). */
export function find_similar(wb: Workbench, id: string, vector_name = ''): Promise<void> {
  wb.store.write(objects_part, { search_mode: 'similar', search_text: id, ...(vector_name === '' ? {} : { target_vector: vector_name }) });
  return run_search(wb);
}

export function choose_search_mode(wb: Workbench, mode: SearchMode): void {
  wb.store.write(objects_part, { search_mode: mode });
}

export function clear_objects(wb: Workbench): void {
  cancel_request(wb, objects_part, { channel: COUNT_CHANNEL });
  wb.store.write(objects_part, { object_list: [], objects_error: '', ...NO_PAGES, open_row_id: null });
}

/** Cards draw every object, so they keep to the page sizes up to CARD_LIMIT; the table takes larger pages. */
export const CARD_LIMIT = 100;

/**
 * Cards keep to CARD_LIMIT objects a page: a list of a larger page is read again as the first page of its
 * query at that size, rather than drawn as thousands of cards.
 */
export function set_layout(wb: Workbench, layout: ObjectsLayout): void {
  const { result_limit, listed_query } = wb.store.read(objects_part);
  const fits = layout !== 'cards' || result_limit <= CARD_LIMIT;
  const reread = layout === 'cards' && listed_query !== null && listed_query.limit > CARD_LIMIT;
  wb.store.write(objects_part, { objects_layout: layout, ...(fits ? {} : { result_limit: CARD_LIMIT }), ...(reread ? { object_list: [], open_row_id: null } : {}) });
  if (reread) void load_page(wb, { ...listed_query, limit: CARD_LIMIT }, 0);
}
