// The operations of the Objects view: listing, search, copy, update and delete.

import { base_url, request_headers } from '../connection/endpoint.ts';
import { collection_name, current_collection } from '../state/derived.ts';
import { compact_json, read_json } from '../state/json.ts';
import type { ObjectRecord, WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message, status_message } from '../transport/failure.ts';
import {
  effective_search_mode, escape_graphql_text, listing_path, merge_properties, object_path, search_argument, search_fields, search_query,
} from './search.ts';

const COPY_CONFIRMATION_MS = 1500;

const current_name = (state: WorkbenchState): string => {
  const current = current_collection(state);
  return current ? collection_name(current) : '';
};

/** A reply for a collection that is no longer current is dropped. */
const still_current = (wb: Workbench, name: string): boolean => current_name(wb.store.get()) === name;

/** Fills the list from the REST listing of a collection (by default the current one). */
export async function load_objects(wb: Workbench, name: string = current_name(wb.store.get())): Promise<void> {
  if (name === '') {
    wb.store.update({ object_list: [] });
    return;
  }
  const state = wb.store.get();
  wb.store.update({ objects_loading: true, objects_error: '' });
  try {
    const reply = await wb.fetch(base_url(state.endpoint_text) + listing_path(name, state.result_limit), { headers: request_headers(state) });
    if (!reply.ok) throw new Error(status_message(reply));
    const body = read_json(await reply.text()) as { objects?: unknown } | null;
    const objects = body?.objects;
    if (still_current(wb, name)) wb.store.update({ object_list: Array.isArray(objects) ? (objects as ObjectRecord[]) : [] });
  } catch (failure) {
    if (still_current(wb, name)) wb.store.update({ object_list: [], objects_error: failure_message(failure, 'Unable to load objects') });
  } finally {
    wb.store.update({ objects_loading: false });
  }
}

/** Runs the search of the effective mode; browse lists instead. */
export async function run_search(wb: Workbench): Promise<void> {
  const state = wb.store.get();
  const mode = effective_search_mode(state);
  if (mode === 'browse') return load_objects(wb);
  const collection = current_collection(state);
  if (!collection) return;
  const name = collection_name(collection);
  const query = search_query(name, search_argument(mode, escape_graphql_text(state.search_text), state.certainty), state.result_limit, search_fields(collection));

  wb.store.update({ objects_loading: true, objects_error: '', object_list: [] });
  try {
    const reply = await wb.fetch(`${base_url(state.endpoint_text)}/v1/graphql`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...request_headers(state) },
      body: JSON.stringify({ query }),
    });
    if (!reply.ok) throw new Error(status_message(reply));
    const document = read_json(await reply.text()) as { data?: unknown; errors?: unknown } | null;
    if (document !== null && typeof document === 'object' && document.errors !== undefined && document.errors !== null) {
      throw new Error(compact_json(document.errors));
    }
    const found = (document?.data as Record<string, unknown> | null | undefined)?.Get as Record<string, unknown> | null | undefined;
    const list = found?.[name];
    if (still_current(wb, name)) wb.store.update({ object_list: Array.isArray(list) ? (list as ObjectRecord[]) : [] });
  } catch (failure) {
    if (still_current(wb, name)) wb.store.update({ objects_error: failure_message(failure, 'Search failed') });
  } finally {
    wb.store.update({ objects_loading: false });
  }
}

/** Puts an identifier on the clipboard and shows the confirmation for a while; every copy has its own timer. */
export function copy_object_id(wb: Workbench, id: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): void {
  // The outcome is not awaited: a refused write shows nothing.
  clipboard?.writeText(id).catch(() => undefined);
  wb.store.update({ copied_object_id: id });
  setTimeout(() => wb.store.update({ copied_object_id: null }), COPY_CONFIRMATION_MS);
}

/** Sends the edit box as the object's new properties. */
export async function update_object(wb: Workbench, id: string, collection: string): Promise<void> {
  wb.store.update({ saving_edit: true, edit_error: '' });
  try {
    const state = wb.store.get();
    const edited: unknown = read_json(state.edit_text);
    const reply = await wb.fetch(base_url(state.endpoint_text) + object_path(collection, id), {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json', ...request_headers(state) },
      body: compact_json({ properties: edited }),
    });
    if (!reply.ok) throw new Error(status_message(reply));
    wb.store.update((s) => ({
      object_list: s.object_list.map((o) => (o?.id === id ? ({ ...o, properties: merge_properties(o.properties, edited) } as ObjectRecord) : o)),
      editing_object_id: null,
      edit_text: '',
    }));
  } catch (failure) {
    wb.store.update({ edit_error: failure_message(failure, 'Update failed') });
  } finally {
    wb.store.update({ saving_edit: false });
  }
}

export async function delete_object(wb: Workbench, id: string, collection: string): Promise<void> {
  wb.store.update({ deleting_object: true });
  try {
    const state = wb.store.get();
    const reply = await wb.fetch(base_url(state.endpoint_text) + object_path(collection, id), { method: 'DELETE', headers: request_headers(state) });
    if (!reply.ok) throw new Error(status_message(reply));
    wb.store.update((s) => ({ object_list: s.object_list.filter((o) => o?.id !== id), pending_delete_object_id: null }));
  } catch (failure) {
    wb.store.update({ objects_error: failure_message(failure, 'Delete failed') });
  } finally {
    wb.store.update({ deleting_object: false });
  }
}
