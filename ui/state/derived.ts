// Values derived from the state record that several views share. Reads are defensive:
// the schema comes from the database and any member may be missing or of another type.

import type { CollectionDefinition, PropertyDefinition, ViewKey, WorkbenchState } from './state.ts';

const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// Derived lists are cached per schema document, so that redraws do not rebuild them.
const collections_cache = new WeakMap<object, CollectionDefinition[]>();

/** The `classes` of the loaded schema (entries that are not objects are left out). */
export function collections(state: Pick<WorkbenchState, 'loaded_schema'>): CollectionDefinition[] {
  const schema = state.loaded_schema;
  if (!is_record(schema)) return [];
  let list = collections_cache.get(schema);
  if (!list) {
    list = Array.isArray(schema.classes) ? schema.classes.filter(is_record) : [];
    collections_cache.set(schema, list);
  }
  return list;
}

/** A collection's name; the empty text when `class` is missing or not a name. */
export function collection_name(collection: CollectionDefinition): string {
  const name = collection.class;
  return typeof name === 'string' ? name : typeof name === 'number' ? String(name) : '';
}

/** The collection's properties that are objects; a missing or odd `properties` is none. */
export function collection_properties(collection: CollectionDefinition): PropertyDefinition[] {
  return Array.isArray(collection.properties) ? collection.properties.filter(is_record) : [];
}

/** The number of fields shown for a collection: the length of its `properties`. */
export function field_count(collection: CollectionDefinition): number {
  return Array.isArray(collection.properties) ? collection.properties.length : 0;
}

export function total_property_count(state: Pick<WorkbenchState, 'loaded_schema'>): number {
  return collections(state).reduce((sum, c) => sum + field_count(c), 0);
}

const filter_cache = new WeakMap<CollectionDefinition[], { filter: string; result: CollectionDefinition[] }>();

export function filtered_collections(state: Pick<WorkbenchState, 'loaded_schema' | 'collection_filter'>): CollectionDefinition[] {
  const all = collections(state);
  const needle = state.collection_filter.trim().toLowerCase();
  if (needle === '') return all;
  const cached = filter_cache.get(all);
  if (cached && cached.filter === needle) return cached.result;
  const result = all.filter((c) => collection_name(c).toLowerCase().includes(needle));
  filter_cache.set(all, { filter: needle, result });
  return result;
}

/** The selected collection, else the first one; none without collections. */
export function current_collection(
  state: Pick<WorkbenchState, 'loaded_schema' | 'selected_collection_name'>,
): CollectionDefinition | null {
  const all = collections(state);
  return all.find((c) => collection_name(c) === state.selected_collection_name) ?? all[0] ?? null;
}

export function header_subtitle(state: Pick<WorkbenchState, 'loaded_schema' | 'selected_collection_name'>): string {
  const current = current_collection(state);
  if (!current) return 'Connect to inspect schemas, objects, GraphQL, and vectors';
  return `${collection_name(current)} collection - ${field_count(current)} fields`;
}

/** Whether the tab of a view can be chosen. */
export function view_enabled(state: Pick<WorkbenchState, 'loaded_schema' | 'selected_collection_name'>, view: ViewKey): boolean {
  if (view === 'overview') return true;
  if (view === 'insert') return state.loaded_schema !== null;
  return current_collection(state) !== null;
}

/** Which panel the workspace shows below the tab bar. */
export type WorkspacePanel = 'overview' | 'view' | 'empty';

export function workspace_panel(state: Pick<WorkbenchState, 'loaded_schema' | 'selected_collection_name' | 'current_view'>): WorkspacePanel {
  if (state.current_view === 'overview') return 'overview';
  if (current_collection(state) !== null || state.current_view === 'insert') return 'view';
  return 'empty';
}
