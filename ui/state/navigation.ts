// Navigation between collections and views, keeping the per-collection views consistent. The views take
// part through their models (`Workbench.views`): what each resets, and what each loads when shown.

import { collection_name, collections, current_collection, view_enabled } from './derived.ts';
import type { CollectionDefinition, ViewKey, WorkbenchState } from './state.ts';
import type { Workbench } from './workbench.ts';

/**
 * The resets of the per-collection editors and results, as one patch. When `collection` stays current (a
 * refresh, a reload of the schema, a click on the current collection) the views that hold typed text keep
 * it: only a change of the current collection replaces it.
 */
export function collection_views_reset(wb: Workbench, collection: CollectionDefinition, state: WorkbenchState, stays = false): Partial<WorkbenchState> {
  let patch: Partial<WorkbenchState> = {};
  for (const model of Object.values(wb.views)) {
    if (model?.reset && !(stays && model.holds_typed_text)) patch = { ...patch, ...model.reset(wb, collection, state) };
  }
  return patch;
}

/**
 * Whether `collection` is the current collection already, of the same database when `base_url` (of a
 * new connect) is given. A deletion empties the selection first, so the collection after it is new.
 */
export function stays_current(state: WorkbenchState, collection: CollectionDefinition, base_url?: string): boolean {
  if (state.loaded_schema === null || state.selected_collection_name !== collection_name(collection)) return false;
  return base_url === undefined || state.connection?.base_url === base_url;
}

export function reset_collection_views(wb: Workbench, collection: CollectionDefinition): void {
  wb.store.update(collection_views_reset(wb, collection, wb.store.get()));
}

function show_view(wb: Workbench, view: ViewKey, name: string): void {
  wb.views[view]?.show?.(wb, name);
}

export function select_collection(wb: Workbench, collection: CollectionDefinition, target?: ViewKey): void {
  const state = wb.store.get();
  const view = target ?? (state.current_view === 'overview' ? 'schema' : state.current_view);
  const name = collection_name(collection);
  let patch: Partial<WorkbenchState> = {
    open_collection_choice: name,
    selected_collection_name: name,
    ...collection_views_reset(wb, collection, state, stays_current(state, collection)),
    current_view: view,
  };
  for (const model of Object.values(wb.views)) if (model?.select) patch = { ...patch, ...model.select(wb, state) };
  wb.store.update(patch);
  show_view(wb, view, name);
  for (const model of Object.values(wb.views)) model?.opened?.(wb, collection);
}

/** The change handler of the "Open Collection" chooser. */
export function focus_collection(wb: Workbench, name: string): void {
  wb.store.update({ open_collection_choice: name });
  if (name === '') {
    wb.store.update({ current_view: 'overview' });
    return;
  }
  const found = collections(wb.store.get()).find((c) => collection_name(c) === name);
  if (found) select_collection(wb, found);
}

/** Choosing a tab of the tab bar; a disabled tab cannot be chosen. */
export function choose_view(wb: Workbench, view: ViewKey): void {
  if (!view_enabled(wb.store.get(), view)) return;
  wb.store.update({ current_view: view });
  // A view with data loads it every time its tab is chosen, also when already shown (the Objects list).
  const current = current_collection(wb.store.get());
  show_view(wb, view, current ? collection_name(current) : '');
}

/** The collection search box of the rail. */
export function set_collection_filter(wb: Workbench, text: string): void {
  wb.store.update({ collection_filter: text });
}
