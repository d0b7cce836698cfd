// Deleting a collection: DELETE /v1/schema/{name} on the connected database, then the schema is loaded again.

import { reload_schema } from '../connection/connect.ts';
import { call_database, connected } from '../database/client.ts';
import { collection_path } from '../database/paths.ts';
import { is_abort, start_run } from '../database/runs.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';

const CHANNEL = 'delete-collection';

export function open_delete_dialog(wb: Workbench): void {
  wb.store.update({ delete_modal_open: true, delete_confirm_text: '', delete_collection_error: '' });
}

/** Closing the dialog (Cancel, or a click on the backdrop) empties the typed text and keeps the error line. */
export function close_delete_dialog(wb: Workbench): void {
  wb.store.update({ delete_modal_open: false, delete_confirm_text: '' });
}

export function set_delete_confirm_text(wb: Workbench, text: string): void {
  wb.store.update({ delete_confirm_text: text });
}

export async function delete_collection(wb: Workbench, name: string): Promise<void> {
  const run = start_run(wb, CHANNEL);
  wb.store.update({ deleting_collection: true, delete_collection_error: '' });
  try {
    let deleted = false;
    try {
      await call_database(wb, connected(wb), { method: 'DELETE', path: collection_path(name), signal: run.signal });
      deleted = true;
    } catch (failure) {
      if (!is_abort(failure) && run.current()) wb.store.update({ delete_collection_error: failure_message(failure, 'Delete failed') });
    }
    if (deleted) {
      // The collection is gone whatever happens next; a failed reload is shown by the connection panel.
      wb.store.update({ delete_modal_open: false, delete_confirm_text: '', selected_collection_name: '' });
      await reload_schema(wb);
    }
  } finally {
    if (run.latest()) wb.store.update({ deleting_collection: false });
  }
}
