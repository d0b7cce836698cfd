// Deleting a collection: DELETE /v1/schema/{name} on the connected database, then the schema is loaded again.

import { reload_schema } from '../connection/connect.ts';
import { collection_path } from '../database/paths.ts';
import { run_request } from '../state/requests.ts';
import { forget_selection } from '../state/session.ts';
import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

export interface DeleteState {
  delete_modal_open: boolean;
  delete_confirm_text: string;
  deleting_collection: boolean;
  delete_collection_error: string;
}

export const delete_part = define_part<DeleteState>('delete-collection', () => ({
  delete_modal_open: false,
  delete_confirm_text: '',
  deleting_collection: false,
  delete_collection_error: '',
}));

export function open_delete_dialog(wb: Workbench): void {
  wb.store.write(delete_part, { delete_modal_open: true, delete_confirm_text: '', delete_collection_error: '' });
}

/** Closing the dialog (Cancel, or a click on the backdrop) empties the typed text and keeps the error line. */
export function close_delete_dialog(wb: Workbench): void {
  wb.store.write(delete_part, { delete_modal_open: false, delete_confirm_text: '' });
}

export function set_delete_confirm_text(wb: Workbench, text: string): void {
  wb.store.write(delete_part, { delete_confirm_text: text });
}

/** Deletes a collection; the dialog stays busy until the schema is loaded again. */
export function delete_collection(wb: Workbench, name: string): Promise<void> {
  return run_request(wb, {
    part: delete_part,
    busy: 'deleting_collection',
    error: 'delete_collection_error',
    failure: 'Delete failed',
    async work(db) {
      await db.call({ method: 'DELETE', path: collection_path(name) });
      // The collection is gone whatever happens next; a failed reload is shown by the connection panel.
      wb.store.write(delete_part, { delete_modal_open: false, delete_confirm_text: '' });
      forget_selection(wb);
      await reload_schema(wb);
    },
  });
}
