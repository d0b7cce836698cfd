// Values derived from the session that several views share.

import { collection_name, field_count, schema_collections, type CollectionDefinition } from '../database/records.ts';
import type { SessionState, ViewKey } from './session.ts';

type Schema = Pick<SessionState, 'loaded_schema'>;
type Selection = Pick<SessionState, 'loaded_schema' | 'selected_collection_name'>;

/** The `classes` of the loaded schema (entries that are not objects are left out). */
export function collections(state: Schema): CollectionDefinition[] {
  return schema_collections(state.loaded_schema);
}

export function total_property_count(state: Schema): number {
  return collections(state).reduce((sum, c) => sum + field_count(c), 0);
}

const filter_cache = new WeakMap<CollectionDefinition[], { filter: string; result: CollectionDefinition[] }>();

/** The collections whose name holds the filter (letter case ignored); all for a blank one. */
export function filtered_collections(state: Schema, filter: string): CollectionDefinition[] {
  const all = collections(state);
  const needle = filter.trim().toLowerCase();
  if (needle === '') return all;
  const cached = filter_cache.get(all);
  if (cached && cached.filter === needle) return cached.result;
  const result = all.filter((c) => collection_name(c).toLowerCase().includes(needle));
  filter_cache.set(all, { filter: needle, result });
  return result;
}

/** The selected collection, else the first one; none without collections. */
export function current_collection(state: Selection): CollectionDefinition | null {
  const all = collections(state);
  return all.find((c) => collection_name(c) === state.selected_collection_name) ?? all[0] ?? null;
}

/** The current collection's name; empty without one. */
export function current_name(state: Selection): string {
  const current = current_collection(state);
  return current ? collection_name(current) : '';
}

export function header_subtitle(state: Selection): string {
  const current = current_collection(state);
  if (!current) return 'Connect to inspect schemas, objects, GraphQL, and vectors';
  return `${collection_name(current)} collection - ${field_count(current)} fields`;
}

/** Whether the collection keeps its objects per tenant. */
export function is_multi_tenant(collection: CollectionDefinition | null): boolean {
  const config: unknown = collection?.multiTenancyConfig;
  return typeof config === 'object' && config !== null && (config as { enabled?: unknown }).enabled === true;
}

/** Whether the tab of a view can be chosen: the Tenants view is for a multi-tenant collection only. */
export function view_enabled(state: Selection, view: ViewKey): boolean {
  if (view === 'overview') return true;
  if (view === 'insert' || view === 'cluster' || view === 'users') return state.loaded_schema !== null;
  if (view === 'tenants') return is_multi_tenant(current_collection(state));
  return current_collection(state) !== null;
}

/** Which panel the workspace shows below the tab bar. */
export type WorkspacePanel = 'overview' | 'view' | 'empty';

export function workspace_panel(state: Pick<SessionState, 'loaded_schema' | 'selected_collection_name' | 'current_view'>): WorkspacePanel {
  if (state.current_view === 'overview') return 'overview';
  if (current_collection(state) !== null || state.current_view === 'insert' || state.current_view === 'cluster' || state.current_view === 'users') return 'view';
  return 'empty';
}
