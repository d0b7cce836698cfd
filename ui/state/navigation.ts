// Navigation between collections and views, keeping the per-collection views consistent. The views take
// part through their models (`Workbench.views`): what each resets, and what each loads when shown.

import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { collections, current_collection, view_enabled } from './derived.ts';
import { add_collection, session, session_part, type ViewKey } from './session.ts';
import type { Workbench } from './workbench.ts';

const models = (wb: Workbench) => Object.values(wb.views);

/**
 * Resets the per-collection editors and results for `collection`. When it stays current (a refresh, a
 * reload of the schema, a click on the current collection) the views that hold typed text keep it: only
 * a change of the current collection replaces it.
 */
export function reset_collection_views(wb: Workbench, collection: CollectionDefinition, stays = false): void {
  for (const model of models(wb)) if (model.reset && !(stays && model.holds_typed_text)) model.reset(wb, collection);
}

/**
 * Whether `collection` is the current collection already, of the same database when `base_url` (of a
 * new connect) is given. A deletion empties the selection first, so the collection after it is new.
 */
export function stays_current(wb: Workbench, collection: CollectionDefinition, base_url?: string): boolean {
  const state = session(wb);
  if (state.loaded_schema === null || state.selected_collection_name !== collection_name(collection)) return false;
  return base_url === undefined || state.connection?.base_url === base_url;
}

function show_view(wb: Workbench, view: ViewKey, name: string): void {
  wb.views[view]?.show?.(wb, name);
}

export function select_collection(wb: Workbench, collection: CollectionDefinition, target?: ViewKey): void {
  const state = session(wb);
  const name = collection_name(collection);
  const wanted = target ?? (state.current_view === 'overview' ? 'schema' : state.current_view);
  // A view the new collection has no tab for (Tenants, for a collection without tenants) gives way to its schema.
  const view = view_enabled({ loaded_schema: state.loaded_schema, selected_collection_name: name }, wanted) ? wanted : 'schema';
  const stays = stays_current(wb, collection);
  wb.store.write(session_part, { open_collection_choice: name, selected_collection_name: name, current_view: view });
  reset_collection_views(wb, collection, stays);
  for (const model of models(wb)) model.select?.(wb);
  show_view(wb, view, name);
  for (const model of models(wb)) model.opened?.(wb, collection);
}

/** Sets the collection the next connect opens, without opening anything now (a saved connection's default). */
export function choose_collection_to_open(wb: Workbench, name: string): void {
  wb.store.write(session_part, { open_collection_choice: name });
}

/** The change handler of the "Open Collection" chooser. */
export function focus_collection(wb: Workbench, name: string): void {
  wb.store.write(session_part, { open_collection_choice: name });
  if (name === '') {
    wb.store.write(session_part, { current_view: 'overview' });
    return;
  }
  const found = collections(session(wb)).find((c) => collection_name(c) === name);
  if (found) select_collection(wb, found);
}

/** Choosing a tab of the tab bar; a disabled tab cannot be chosen. */
export function choose_view(wb: Workbench, view: ViewKey): void {
  if (!view_enabled(session(wb), view)) return;
  wb.store.write(session_part, { current_view: view });
  // A view with data loads it every time its tab is chosen, also when already shown (the Objects list).
  const current = current_collection(session(wb));
  show_view(wb, view, current ? collection_name(current) : '');
}

/** Tells the views that the tenant their object requests carry changed. */
export function announce_tenant(wb: Workbench, previous: string, tenant: string): void {
  for (const model of models(wb)) model.tenant_chosen?.(wb, previous, tenant);
}

/** Tells the views how a connect ended. */
export function announce_connect(wb: Workbench, outcome: Parameters<NonNullable<Workbench['views'][string]['connected']>>[1]): void {
  for (const model of models(wb)) model.connected?.(wb, outcome);
}

/** A collection the workbench created (an import did) joins the loaded schema and becomes current in `view`. */
export function open_created_collection(wb: Workbench, definition: CollectionDefinition, view: ViewKey): void {
  const name = collection_name(definition);
  add_collection(wb, definition);
  wb.store.write(session_part, { open_collection_choice: name, selected_collection_name: name, current_view: view });
  reset_collection_views(wb, definition);
}
