// What the cards (and the table's open row) do: copy an id, edit an object's properties, delete it. Each
// card's save and delete is its own run, and its outcome belongs to that card.

import { consistency_of } from '../cluster/consistency.ts';
import { object_path, references_path } from '../database/paths.ts';
import { collection_name, type ObjectRecord } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant } from '../tenants/tenants.ts';
import { pretty_json, read_json } from '../transport/json.ts';
import { object_row } from './export_format.ts';
import { objects_part } from './objects_state.ts';
import { merge_properties, split_edit } from './search.ts';

const COPY_CONFIRMATION_MS = 1500;
const save_channel = (id: string) => `save/${id}`;
const delete_channel = (id: string) => `delete/${id}`;

const without = (ids: readonly string[], id: string): string[] => ids.filter((other) => other !== id);

export const COPY_FAILED_MESSAGE = 'Could not copy the ID: the clipboard refused it.';

/** Puts an identifier on the clipboard; the confirmation shows only once the clipboard took it. Every copy has its own timer. */
export async function copy_object_id(wb: Workbench, id: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<void> {
  try {
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(id);
  } catch {
    wb.store.write(objects_part, { objects_error: COPY_FAILED_MESSAGE });
    return;
  }
  wb.store.write(objects_part, { copied_object_id: id });
  setTimeout(() => wb.store.write(objects_part, { copied_object_id: null }), COPY_CONFIRMATION_MS);
}

/** Opens a card's edit box with its properties; any other edit box or confirmation closes. */
export function start_edit(wb: Workbench, id: string, object: ObjectRecord): void {
  wb.store.write(objects_part, { editing_object_id: id, edit_text: pretty_json(object_row(object).properties), edit_error: '', pending_delete_object_id: null });
}

export function set_edit_text(wb: Workbench, text: string): void {
  wb.store.write(objects_part, { edit_text: text });
}

export function cancel_edit(wb: Workbench): void {
  wb.store.write(objects_part, { editing_object_id: null, edit_text: '', edit_error: '' });
}

export function ask_delete(wb: Workbench, id: string): void {
  wb.store.write(objects_part, { pending_delete_object_id: id, editing_object_id: null });
}

export function cancel_delete(wb: Workbench): void {
  wb.store.write(objects_part, { pending_delete_object_id: null });
}

/**
 * An object after a save of its properties: a listed object holds them in `properties`, a search result
 * at its top beside `_additional`.
 */
function with_edit(object: ObjectRecord, edited: unknown): ObjectRecord {
  if (typeof object.id === 'string') return { ...object, properties: merge_properties(object.properties, edited) } as ObjectRecord;
  const { _additional, ...properties } = object;
  return { ...(merge_properties(properties, edited) as ObjectRecord), ...(_additional === undefined ? {} : { _additional }) };
}

/**
 * Sends the edit box as the object's new properties. The outcome belongs to this card: it closes or marks
 * this card's edit box only while that box is still the open one; a failure after the user moved on to
 * another card goes to the view's error line, naming the object.
 */
export function update_object(wb: Workbench, id: string, collection: string): Promise<void> {
  wb.store.write(objects_part, (s) => ({ saving_edit_ids: [...without(s.saving_edit_ids, id), id], edit_error: '' }));
  let edited: unknown;
  return run_request(wb, {
    part: objects_part,
    channel: save_channel(id),
    failure: 'Update failed',
    async work(db) {
      const state = wb.store.read(objects_part);
      const tenant = chosen_tenant(wb);
      const consistency = consistency_of(wb);
      edited = read_json(state.edit_text);
      const object = state.object_list.find((o) => object_row(o).id === id);
      const definition = collections(session(wb)).find((c) => collection_name(c) === collection) ?? null;
      const { properties, references } = split_edit(edited, object ? object_row(object).properties : undefined, definition);
      if (references.length === 0 || Object.keys(properties as object).length > 0) {
        // The server reads the tenant of a change from the body; the address names it as well.
        const body = tenant === '' ? { properties } : { properties, tenant };
        await db.call({ method: 'PATCH', path: object_path(collection, id, tenant, consistency), body });
      }
      for (const [name, list] of references) {
        const body = list.map((ref) => ({ beacon: (ref as { beacon?: unknown })?.beacon }));
        await db.call({ method: 'PUT', path: references_path(collection, id, name, tenant, consistency), body });
      }
    },
    apply() {
      wb.store.write(objects_part, (s) => ({
        object_list: s.object_list.map((o) => (object_row(o).id === id ? with_edit(o, edited) : o)),
        ...(s.editing_object_id === id ? { editing_object_id: null, edit_text: '' } : {}),
      }));
    },
    failed(message) {
      wb.store.write(objects_part, (s) => (s.editing_object_id === id ? { edit_error: message } : { objects_error: `Saving object ${id} failed: ${message}` }));
    },
    settled: () => wb.store.write(objects_part, (s) => ({ saving_edit_ids: without(s.saving_edit_ids, id) })),
  });
}

/** Deletes an object; the outcome belongs to its card alone. */
export function delete_object(wb: Workbench, id: string, collection: string): Promise<void> {
  wb.store.write(objects_part, (s) => ({ deleting_object_ids: [...without(s.deleting_object_ids, id), id] }));
  return run_request(wb, {
    part: objects_part,
    channel: delete_channel(id),
    failure: 'Delete failed',
    work: (db) => db.call({ method: 'DELETE', path: object_path(collection, id, chosen_tenant(wb), consistency_of(wb)) }),
    apply() {
      wb.store.write(objects_part, (s) => {
        const object_list = s.object_list.filter((o) => object_row(o).id !== id);
        // The object was one the listed query found: its count has one fewer.
        const counted = object_list.length < s.object_list.length && s.object_count !== null;
        return {
          object_list,
          ...(counted ? { object_count: Math.max(0, s.object_count! - 1) } : {}),
          ...(s.pending_delete_object_id === id ? { pending_delete_object_id: null } : {}),
        };
      });
    },
    failed: (message) => wb.store.write(objects_part, { objects_error: message }),
    settled: () => wb.store.write(objects_part, (s) => ({ deleting_object_ids: without(s.deleting_object_ids, id) })),
  });
}

/** The table's row shows its card (with copy, edit and delete as in the cards). */
export function open_row(wb: Workbench, id: string): void {
  wb.store.write(objects_part, (s) => ({ open_row_id: s.open_row_id === id ? null : id }));
}

export function toggle_column(wb: Workbench, name: string): void {
  wb.store.write(objects_part, (s) => ({ hidden_columns: s.hidden_columns.includes(name) ? without(s.hidden_columns, name) : [...s.hidden_columns, name] }));
}
