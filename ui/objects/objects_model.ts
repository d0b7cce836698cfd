// The Objects view's model: what the view drops when the collection or the tenant changes, and what it
// loads when shown.

import type { ViewModel } from '../state/workbench.ts';
import { ensure_tenants } from '../tenants/tenants.ts';
import { drop_list, load_objects } from './listing.ts';
import { NO_PAGES, objects_part } from './objects_state.ts';
import { close_side_by_side } from './side_by_side.ts';
import { clear_map } from './vector_map.ts';

export const objects_model: ViewModel = {
  // The named vector is the collection's own.
  reset: (wb) => wb.store.write(objects_part, { target_vector: '' }),
  select(wb) {
    // A listing of the collection left behind is over; its reply must not fill the new collection's list.
    drop_list(wb);
    close_side_by_side(wb);
    clear_map(wb);
    wb.store.write(objects_part, {
      object_list: [],
      objects_error: '',
      objects_loading: false,
      editing_object_id: null,
      pending_delete_object_id: null,
      // Filters, order and pages name the properties of the collection left behind.
      filter_rows: [],
      sort_property: '',
      ...NO_PAGES,
      hidden_columns: [],
      open_row_id: null,
    });
  },
  show(wb, name) {
    void ensure_tenants(wb);
    void load_objects(wb, name);
  },
  // The list shown belonged to the tenant before.
  tenant_chosen(wb) {
    wb.store.write(objects_part, { object_list: [], objects_error: '', editing_object_id: null, pending_delete_object_id: null });
    clear_map(wb);
  },
};
