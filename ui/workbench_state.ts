// The whole workbench: every part of the state (the session's and each view's) assembled into one record,
// with the models of the views. Only the page's entry and the tests see the state whole; the views each
// read and write their own parts.

import { access_part, rereading_access, type AccessState } from './access/access.ts';
import { aliases_part, type AliasesState } from './aliases/aliases_state.ts';
import { backups_part, type BackupsState } from './backups/backups_state.ts';
import { changes_part, type ChangesState } from './collection_changes/changes_state.ts';
import { cluster_part, type ClusterState } from './cluster/cluster_state.ts';
import { consistency_part, type ConsistencyState } from './cluster/consistency.ts';
import { form_part, type FormState } from './connection/form_state.ts';
import { saved_part, type SavedState } from './connection/saved_state.ts';
import { copy_part, type CopyState } from './copy/copy_state.ts';
import { server_part, type ServerState } from './connection/server_details.ts';
import { appearance_part, type AppearanceState } from './frame/appearance.ts';
import { rail_part, type RailState } from './frame/rail_state.ts';
import { insert_part, type InsertState } from './insert/insert_state.ts';
import { map_part, type MapState } from './objects/map_state.ts';
import { objects_part, type ObjectsState } from './objects/objects_state.ts';
import { graphql_part, type GraphqlState } from './query/graphql_state.ts';
import { delete_part, type DeleteState } from './schema/delete_collection.ts';
import { counts_part, type CountsState } from './schema/object_counts.ts';
import { session_part, type SessionState } from './state/session.ts';
import { statistics_part, type StatisticsState } from './statistics/statistics_state.ts';
import { create_store, type Part, type StartEnvironment, type Store } from './state/store.ts';
import type { Workbench } from './state/workbench.ts';
import { tenant_view_part, type TenantViewState } from './tenants/tenant_view_state.ts';
import { tenants_part, type TenantsState } from './tenants/tenants.ts';
import type { HttpFetch } from './transport/http_fetch.ts';
import { users_part, type UsersState } from './users/users_state.ts';
import { view_models } from './view_models.ts';

export const PARTS: readonly Part<object>[] = [
  session_part,
  form_part,
  saved_part,
  copy_part,
  server_part,
  access_part,
  counts_part,
  delete_part,
  tenants_part,
  tenant_view_part,
  objects_part,
  insert_part,
  graphql_part,
  appearance_part,
  rail_part,
  cluster_part,
  consistency_part,
  backups_part,
  aliases_part,
  changes_part,
  users_part,
  statistics_part,
  map_part,
];

export type WorkbenchState = SessionState &
  FormState &
  SavedState &
  CopyState &
  ServerState &
  AccessState &
  CountsState &
  DeleteState &
  TenantsState &
  TenantViewState &
  ObjectsState &
  InsertState &
  GraphqlState &
  AppearanceState &
  RailState &
  ClusterState &
  ConsistencyState &
  BackupsState &
  AliasesState &
  ChangesState &
  UsersState &
  StatisticsState &
  MapState;

export function initial_state(env: StartEnvironment = {}): WorkbenchState {
  return Object.assign({}, ...PARTS.map((part) => part.initial(env))) as WorkbenchState;
}

const assembled = new WeakMap<Store, { values: object[]; whole: WorkbenchState }>();

/** The state as one record; the same record while no part changed. */
export function whole_state(store: Store): WorkbenchState {
  const values = PARTS.map((part) => store.read(part));
  const known = assembled.get(store);
  if (known && known.values.every((value, i) => value === values[i])) return known.whole;
  const whole = Object.assign({}, ...values) as WorkbenchState;
  assembled.set(store, { values, whole });
  return whole;
}

/** The part each field belongs to. */
const OWNERS = new Map<string, Part<object>>(PARTS.flatMap((part) => Object.keys(part.initial({})).map((field) => [field, part] as const)));

/** The part that holds a field; none for a field no part has. */
export const owner_of = (field: string): Part<object> | undefined => OWNERS.get(field);

/** Writes fields of any parts, each to its own part (the page's start and the tests set up state this way). */
export function write_fields(store: Store, fields: Partial<WorkbenchState>): void {
  const patches = new Map<Part<object>, Record<string, unknown>>();
  for (const [field, value] of Object.entries(fields)) {
    const part = owner_of(field);
    if (!part) throw new Error(`No part holds the field ${field}.`);
    let patch = patches.get(part);
    if (!patch) patches.set(part, (patch = {}));
    patch[field] = value;
  }
  for (const [part, patch] of patches) store.write(part, patch);
}

/** The workbench of a page: its store, the transfer, the view models, and the provider settings the form holds. */
export function create_workbench(env: StartEnvironment, fetch: HttpFetch): Workbench {
  const store = create_store(env);
  const wb: Workbench = {
    store,
    fetch,
    views: view_models,
    provider: () => {
      const { provider_api_key, provider_base_url } = store.read(form_part);
      return { provider_api_key, provider_base_url };
    },
  };
  wb.fetch = rereading_access(wb, fetch);
  return wb;
}
