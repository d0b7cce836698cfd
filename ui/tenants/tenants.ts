// The tenant of the current collection: the tenant list of a multi-tenant collection, loaded when a view
// of it shows, and the chosen tenant that the listing, the searches, edits, deletes, inserts and the
// console's starting query carry.

import { count_opened_collection } from '../connection/server_details.ts';
import { call_database_json, connected } from '../database/client.ts';
import { tenants_path } from '../database/paths.ts';
import { read_tenants } from '../database/replies.ts';
import { end_run, is_abort, start_run } from '../database/runs.ts';
import { default_graphql_query } from '../query/default_query.ts';
import { is_multi_tenant } from '../schema/vectors.ts';
import { collection_name, current_collection } from '../state/derived.ts';
import type { CollectionDefinition, WorkbenchState } from '../state/state.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';

const CHANNEL = 'tenants';

export const NO_TENANT_MESSAGE = 'This collection is multi-tenant: choose a tenant to list, search and change its objects.';
export const INACTIVE_TENANT_NOTE = 'Inactive tenants are listed but cannot be chosen until they are activated.';

export const tenants_model: ViewModel = {
  reset(wb) {
    // A tenant list in flight belongs to the collection left behind.
    end_run(wb, CHANNEL, { abort: false });
    return { tenants_collection: '', tenant_list: [], tenants_loading: false, tenants_error: '', chosen_tenant: '', target_vector: '' };
  },
  // A connect counts the tenants of a few multi-tenant collections; the others are counted when opened.
  opened: (wb, collection) => void count_opened_collection(wb, collection),
};

/** The current collection when it is multi-tenant; none otherwise. */
export function multi_tenant_collection(state: Pick<WorkbenchState, 'loaded_schema' | 'selected_collection_name'>): CollectionDefinition | null {
  const current = current_collection(state);
  return is_multi_tenant(current) ? current : null;
}

/** Whether an object request of the current collection must wait for a tenant to be chosen. */
export function needs_tenant(state: WorkbenchState): boolean {
  return multi_tenant_collection(state) !== null && state.chosen_tenant === '';
}

/** Loads the current collection's tenants, unless they are loaded (or loading) already. */
export async function ensure_tenants(wb: Workbench): Promise<void> {
  const state = wb.store.get();
  const collection = multi_tenant_collection(state);
  if (!collection) return;
  const name = collection_name(collection);
  if (state.tenants_collection === name && (state.tenants_loading || state.tenants_error === '')) return;
  const run = start_run(wb, CHANNEL);
  wb.store.update({ tenants_collection: name, tenants_loading: true, tenants_error: '' });
  try {
    const list = await call_database_json(wb, connected(wb), { path: tenants_path(name), signal: run.signal }, read_tenants);
    if (run.current()) wb.store.update({ tenant_list: list });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ tenant_list: [], tenants_error: failure_message(failure, 'Unable to load tenants') });
  } finally {
    if (run.latest()) wb.store.update({ tenants_loading: false });
  }
}

/**
 * Chooses the tenant (an inactive one cannot be chosen). The list shown belonged to the tenant before and
 * is cleared; the console's starting query follows the tenant unless it was edited.
 */
export function choose_tenant(wb: Workbench, tenant: string): void {
  wb.store.update((state) => {
    const entry = state.tenant_list.find((t) => t.name === tenant);
    if (tenant !== '' && !entry?.active) return {};
    const collection = current_collection(state);
    const untouched = collection !== null && state.graphql_text === default_graphql_query(collection, state.chosen_tenant);
    return {
      chosen_tenant: tenant,
      object_list: [],
      objects_error: '',
      editing_object_id: null,
      pending_delete_object_id: null,
      ...(untouched ? { graphql_text: default_graphql_query(collection, tenant) } : {}),
    };
  });
}
