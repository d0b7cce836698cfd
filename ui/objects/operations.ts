// The Objects view's model: listing, search, copy, update and delete, and the only writer of the view's fields.

import { call_database, call_database_json, connected } from '../database/client.ts';
import { GRAPHQL_PATH, listing_path, object_path } from '../database/paths.ts';
import { read_graphql, read_listing, read_search_results } from '../database/replies.ts';
import { end_run, is_abort, start_run } from '../database/runs.ts';
import { collection_name, current_collection } from '../state/derived.ts';
import { compact_json, pretty_json, read_json } from '../state/json.ts';
import type { ObjectRecord, SearchMode, WorkbenchState } from '../state/state.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { ensure_tenants, needs_tenant } from '../tenants/tenants.ts';
import {
  effective_search_mode, escape_graphql_text, merge_properties, search_argument, search_fields, search_query, search_target,
} from './search.ts';

const COPY_CONFIRMATION_MS = 1500;
/** The listing and the searches share one channel: the latest of them fills the list. */
const LIST_CHANNEL = 'objects';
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
    return { object_list: [], objects_error: '', objects_loading: false, editing_object_id: null, pending_delete_object_id: null };
  },
  show(wb, name) {
    void ensure_tenants(wb);
    void load_objects(wb, name);
  },
};

/** Fills the list from the REST listing of a collection (by default the current one). */
export async function load_objects(wb: Workbench, name: string = current_name(wb.store.get())): Promise<void> {
  if (name === '') {
    wb.store.update({ object_list: [] });
    return;
  }
  // A multi-tenant collection lists nothing until a tenant is chosen; the view says so.
  if (needs_tenant(wb.store.get())) {
    end_run(wb, LIST_CHANNEL);
    wb.store.update({ object_list: [], objects_loading: false });
    return;
  }
  const run = start_run(wb, LIST_CHANNEL);
  wb.store.update({ objects_loading: true, objects_error: '' });
  try {
    const { result_limit: limit, chosen_tenant } = wb.store.get();
    const path = listing_path(name, limit, chosen_tenant);
    const objects = await call_database_json(wb, connected(wb), { path, signal: run.signal }, read_listing);
    if (run.current()) wb.store.update({ object_list: objects });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ object_list: [], objects_error: failure_message(failure, 'Unable to load objects') });
  } finally {
    if (run.latest()) wb.store.update({ objects_loading: false });
  }
}

/** Runs the search of the effective mode; browse lists instead. */
export async function run_search(wb: Workbench): Promise<void> {
  const state = wb.store.get();
  const mode = effective_search_mode(state);
  if (mode === 'browse') return load_objects(wb);
  const collection = current_collection(state);
  if (!collection || needs_tenant(state)) return;
  const name = collection_name(collection);
  const target = mode === 'keyword' ? '' : search_target(collection, state.target_vector);
  const argument = search_argument(mode, escape_graphql_text(state.search_text), state.certainty, target);
  const query = search_query(name, argument, state.result_limit, search_fields(collection), state.chosen_tenant);

  const run = start_run(wb, LIST_CHANNEL);
  wb.store.update({ objects_loading: true, objects_error: '', object_list: [] });
  try {
    const document = await call_database_json(wb, connected(wb), { method: 'POST', path: GRAPHQL_PATH, body: { query }, signal: run.signal }, read_graphql);
    if (document.errors !== undefined && document.errors !== null) throw new Error(compact_json(document.errors));
    const found = read_search_results(document, name);
    if (run.current()) wb.store.update({ object_list: found });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ objects_error: failure_message(failure, 'Search failed') });
  } finally {
    if (run.latest()) wb.store.update({ objects_loading: false });
  }
}

/** Ends the listing or search in flight; the list stays as it is. */
export function cancel_search(wb: Workbench): void {
  end_run(wb, LIST_CHANNEL);
  wb.store.update({ objects_loading: false });
}

export type SearchSettings = Partial<Pick<WorkbenchState, 'search_mode' | 'search_text' | 'result_limit' | 'certainty' | 'target_vector'>>;

export function change_search(wb: Workbench, settings: SearchSettings): void {
  wb.store.update(settings);
}

export function choose_search_mode(wb: Workbench, mode: SearchMode): void {
  wb.store.update({ search_mode: mode });
}

export function clear_objects(wb: Workbench): void {
  wb.store.update({ object_list: [], objects_error: '' });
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
  wb.store.update({ editing_object_id: id, edit_text: pretty_json(object?.properties ?? {}), edit_error: '', pending_delete_object_id: null });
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
 * Sends the edit box as the object's new properties. The outcome belongs to this card: it closes or marks
 * this card's edit box only while that box is still the open one; a failure after the user moved on to
 * another card goes to the view's error line, naming the object.
 */
export async function update_object(wb: Workbench, id: string, collection: string): Promise<void> {
  const run = start_run(wb, save_channel(id));
  wb.store.update((s) => ({ saving_edit_ids: [...without(s.saving_edit_ids, id), id], edit_error: '' }));
  try {
    const { edit_text, chosen_tenant: tenant } = wb.store.get();
    const edited: unknown = read_json(edit_text);
    // The server reads the tenant of a change from the body; the address names it as well.
    const body = tenant === '' ? { properties: edited } : { properties: edited, tenant };
    await call_database(wb, connected(wb), { method: 'PATCH', path: object_path(collection, id, tenant), body, signal: run.signal });
    if (!run.current()) return;
    wb.store.update((s) => ({
      object_list: s.object_list.map((o) => (o?.id === id ? ({ ...o, properties: merge_properties(o.properties, edited) } as ObjectRecord) : o)),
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
    wb.store.update((s) => ({
      object_list: s.object_list.filter((o) => o?.id !== id),
      ...(s.pending_delete_object_id === id ? { pending_delete_object_id: null } : {}),
    }));
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ objects_error: failure_message(failure, 'Delete failed') });
  } finally {
    if (run.latest()) wb.store.update((s) => ({ deleting_object_ids: without(s.deleting_object_ids, id) }));
  }
}
