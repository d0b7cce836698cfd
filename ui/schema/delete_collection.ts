// Deleting a collection: DELETE /v1/schema/{name}, then a new connect that rebuilds the workbench.

import { connect } from '../connection/connect.ts';
import { base_url, request_headers } from '../connection/endpoint.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message, status_message } from '../transport/failure.ts';

/**
 * A collection name as one percent-encoded path component: every UTF-8 byte of every character except
 * A-Z a-z 0-9 - _ . ! ~ * ' ( ) is encoded. Names that no encoding keeps a single component (the empty
 * name, "." and "..", which URL parsers read as the current or the parent folder) give null.
 */
export function path_component(name: string): string | null {
  if (name === '' || name === '.' || name === '..') return null;
  return encodeURIComponent(name);
}

export async function delete_collection(wb: Workbench, name: string): Promise<void> {
  wb.store.update({ deleting_collection: true, delete_collection_error: '' });
  try {
    let deleted = false;
    try {
      const component = path_component(name);
      if (component === null) throw new Error(`The collection name "${name}" cannot be sent as a path component.`);
      const settings = wb.store.get();
      const reply = await wb.fetch(`${base_url(settings.endpoint_text)}/v1/schema/${component}`, {
        method: 'DELETE',
        headers: request_headers(settings),
      });
      if (!reply.ok) throw new Error(status_message(reply));
      deleted = true;
    } catch (failure) {
      wb.store.update({ delete_collection_error: failure_message(failure, 'Delete failed') });
    }
    if (deleted) {
      wb.store.update({ delete_modal_open: false, delete_confirm_text: '', selected_collection_name: '' });
      // A failed connect is shown by connect in the connection panel; the deletion stands.
      await connect(wb);
    }
  } finally {
    wb.store.update({ deleting_collection: false });
  }
}
