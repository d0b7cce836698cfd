// The tenant of the current collection: the tenant list of a multi-tenant collection, loaded when a view
// of it shows, and the chosen tenant that the listing, the searches, edits, deletes, inserts and the
// console's starting query carry.

import { tenants_path } from '../database/paths.ts';
import { collection_name, type CollectionDefinition, type TenantEntry } from '../database/records.ts';
import { read_tenants } from '../database/replies.ts';
import { is_multi_tenant } from '../schema/vectors.ts';
import { current_collection } from '../state/derived.ts';
import { announce_tenant } from '../state/navigation.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session, type SessionState } from '../state/session.ts';
import { define_part } from '../state/store.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { tenant_view_part } from './tenant_view_state.ts';

export interface TenantsState {
  /** The collection whose tenants `tenant_list` holds; empty when none are loaded. */
  tenants_collection: string;
  tenant_list: readonly TenantEntry[];
  tenants_loading: boolean;
  tenants_error: string;
  /** The tenant every object request of the current collection carries; empty when none is chosen. */
  chosen_tenant: string;
}

export const tenants_part = define_part<TenantsState>('tenants', () => ({
  tenants_collection: '',
  tenant_list: [],
  tenants_loading: false,
  tenants_error: '',
  chosen_tenant: '',
}));

export const tenants = (wb: Workbench): TenantsState => wb.store.read(tenants_part);

/** The tenant the object requests of the current collection carry; empty for none. */
export const chosen_tenant = (wb: Workbench): string => tenants(wb).chosen_tenant;

export const NO_TENANT_MESSAGE = 'This collection is multi-tenant: choose a tenant to list, search and change its objects.';
export const INACTIVE_TENANT_NOTE = 'Inactive tenants are listed but cannot be chosen until they are activated.';

export const tenants_model: ViewModel = {
  reset(wb) {
    // A tenant list in flight, counts and an action belong to the collection left behind.
    drop_request(wb, tenants_part);
    wb.store.write(tenants_part, tenants_part.initial({}));
    drop_request(wb, tenant_view_part);
    wb.store.write(tenant_view_part, tenant_view_part.initial({}));
  },
  // The Tenants view reads the list afresh each time it is shown: other clients change tenants too.
  show(wb, name) {
    if (multi_tenant_collection(session(wb)) === null) return;
    wb.store.write(tenant_view_part, { tenant_counts: {} });
    void load_tenants(wb, name);
  },
};

/** The current collection when it is multi-tenant; none otherwise. */
export function multi_tenant_collection(state: Pick<SessionState, 'loaded_schema' | 'selected_collection_name'>): CollectionDefinition | null {
  const current = current_collection(state);
  return is_multi_tenant(current) ? current : null;
}

/** Whether an object request of the current collection must wait for a tenant to be chosen. */
export function needs_tenant(state: Pick<SessionState, 'loaded_schema' | 'selected_collection_name'>, chosen: string): boolean {
  return multi_tenant_collection(state) !== null && chosen === '';
}

/** Loads the current collection's tenants, unless they are loaded (or loading) already. */
export async function ensure_tenants(wb: Workbench): Promise<void> {
  const collection = multi_tenant_collection(session(wb));
  if (!collection) return;
  const name = collection_name(collection);
  const state = tenants(wb);
  if (state.tenants_collection === name && (state.tenants_loading || state.tenants_error === '')) return;
  await load_tenants(wb, name);
}

/** Reads the tenants of collection `name` again (after an action changed them); a chosen tenant no longer active is chosen no more. */
export async function load_tenants(wb: Workbench, name: string): Promise<void> {
  await run_request(wb, {
    part: tenants_part,
    busy: 'tenants_loading',
    error: 'tenants_error',
    failure: 'Unable to load tenants',
    start: { tenants_collection: name },
    work: (db) => db.json({ path: tenants_path(name) }, read_tenants),
    apply: (list) => {
      wb.store.write(tenants_part, { tenant_list: list });
      const chosen = tenants(wb).chosen_tenant;
      if (chosen !== '' && !list.some((t) => t.name === chosen && t.active)) choose_tenant(wb, '');
    },
    failed: (message) => wb.store.write(tenants_part, { tenant_list: [], tenants_error: message }),
  });
}

/** Chooses the tenant (an inactive one cannot be chosen); the views hear of it and drop what belonged to the tenant before. */
export function choose_tenant(wb: Workbench, tenant: string): void {
  const state = tenants(wb);
  const entry = state.tenant_list.find((t) => t.name === tenant);
  if (tenant !== '' && !entry?.active) return;
  const previous = state.chosen_tenant;
  wb.store.write(tenants_part, { chosen_tenant: tenant });
  announce_tenant(wb, previous, tenant);
}
