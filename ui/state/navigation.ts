// Navigation between collections and views, keeping the per-collection views consistent.

import { insert_template } from '../insert/templates.ts';
import { load_objects } from '../objects/operations.ts';
import { default_graphql_query } from '../query/default_query.ts';
import { collection_name, collections, view_enabled } from './derived.ts';
import type { CollectionDefinition, InsertMode, ViewKey, WorkbenchState } from './state.ts';
import type { Workbench } from './workbench.ts';

/** The resets of the per-collection editors and results, as one patch; the insert editor gets the template of `insert_mode`. */
export function collection_views_reset(collection: CollectionDefinition, insert_mode: InsertMode): Partial<WorkbenchState> {
  return {
    insert_text: insert_template(insert_mode, collection),
    import_source_name: '',
    import_notice: '',
    insert_result: null,
    insert_error: '',
    graphql_text: default_graphql_query(collection),
    graphql_result: null,
    graphql_error: '',
    // A console run still in flight is over for the console: its reply is dropped (see run_graphql).
    graphql_running: false,
  };
}

export function reset_collection_views(wb: Workbench, collection: CollectionDefinition): void {
  wb.store.update(collection_views_reset(collection, wb.store.get().insert_mode));
}

export function select_collection(wb: Workbench, collection: CollectionDefinition, target?: ViewKey): void {
  const state = wb.store.get();
  const view = target ?? (state.current_view === 'overview' ? 'schema' : state.current_view);
  const name = collection_name(collection);
  wb.store.update({
    open_collection_choice: name,
    selected_collection_name: name,
    ...collection_views_reset(collection, state.insert_mode),
    object_list: [],
    objects_error: '',
    editing_object_id: null,
    pending_delete_object_id: null,
    current_view: view,
  });
  if (view === 'objects') void load_objects(wb, name);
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
  // The Objects tab lists the current collection every time it is chosen, also when already shown.
  if (view === 'objects') void load_objects(wb);
}
