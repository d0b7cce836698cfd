// The saved connections' model: the only writer of their part. The list is kept in the web view's local
// storage (SAVED_STORAGE_KEY) without any key; the desktop program keeps the keys of a connection saved with
// "Remember key" in the system keyring, and reads them when the user connects.

import { base_url } from '../database/endpoint.ts';
import { save_file } from '../objects/download.ts';
import { choose_collection_to_open } from '../state/navigation.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { connect } from './connect.ts';
import { form_part } from './form_state.ts';
import { delete_keys, read_keys, store_keys } from './keyring.ts';
import { EXPORT_FILE_NAME, merge_imported, new_connection_id, parse_saved_list, SAVED_STORAGE_KEY, serialise_saved_list, type SavedConnection } from './saved.ts';
import { saved_part, type SavedState } from './saved_state.ts';

const list_of = (wb: Workbench): SavedConnection[] => wb.store.read(saved_part).saved_connections;
const find = (wb: Workbench, id: string): SavedConnection | undefined => list_of(wb).find((entry) => entry.id === id);

/** Reads the list the page stored before; a list that cannot be read starts empty and says why. */
export function load_saved_connections(wb: Workbench): void {
  let stored: string | null = null;
  try {
    stored = globalThis.localStorage?.getItem(SAVED_STORAGE_KEY) ?? null;
  } catch {
    return; // storage refused (sandboxed frame): nothing was kept
  }
  if (stored === null) return;
  try {
    wb.store.write(saved_part, { saved_connections: parse_saved_list(stored) });
  } catch (failure) {
    wb.store.write(saved_part, { saved_error: `The saved connections could not be read: ${failure_message(failure, 'unknown format')}` });
  }
}

/** Sets the list and keeps it in local storage. */
function keep(wb: Workbench, list: SavedConnection[], change: Partial<SavedState> = {}): void {
  wb.store.write(saved_part, { saved_connections: list, ...change });
  try {
    globalThis.localStorage?.setItem(SAVED_STORAGE_KEY, serialise_saved_list(list));
  } catch {
    wb.store.write(saved_part, { saved_error: 'The browser refused to keep the list: it lasts only until this page closes.' });
  }
}

export function edit_save_box(wb: Workbench, change: Partial<Pick<SavedState, 'save_name' | 'save_colour' | 'remember_key'>>): void {
  wb.store.write(saved_part, change);
}

/** Saves the form's settings as a new connection; with "Remember key" in the desktop program, its keys go to the keyring. */
export async function save_current(wb: Workbench): Promise<void> {
  const { save_name, save_colour, remember_key, saved_busy } = wb.store.read(saved_part);
  if (saved_busy) return;
  const name = save_name.trim();
  if (name === '') {
    wb.store.write(saved_part, { saved_error: 'Name the connection to save it.', saved_notice: '' });
    return;
  }
  const form = wb.store.read(form_part);
  const entry: SavedConnection = {
    id: new_connection_id(),
    name,
    endpoint_text: form.endpoint_text.trim(),
    connection_type: form.connection_type,
    colour: save_colour,
    default_collection: session(wb).open_collection_choice,
    ca_file: form.ca_file.trim(),
    remember_key: false,
  };
  wb.store.write(saved_part, { saved_busy: true, saved_error: '', saved_notice: '' });
  let error = '';
  if (remember_key && is_native_shell()) {
    try {
      await store_keys(entry.id, name, { api_key: form.connection_type === 'cluster' ? form.api_key : '', provider_key: form.provider_api_key });
      entry.remember_key = true;
    } catch (failure) {
      error = `Saved without its keys: ${failure_message(failure, 'the system keyring failed')}`;
    }
  }
  keep(wb, [...list_of(wb), entry], {
    saved_busy: false,
    filled_id: entry.id,
    save_name: '',
    saved_error: error,
    saved_notice: error === '' ? `Saved ${name}${entry.remember_key ? ', its keys in the system keyring' : ''}.` : '',
  });
}

/** Puts a saved connection's settings into the form. The keys of the connection before are cleared, so they never go to this one. */
export function fill_form(wb: Workbench, id: string): void {
  const entry = find(wb, id);
  if (!entry) return;
  wb.store.write(form_part, {
    endpoint_text: entry.endpoint_text,
    connection_type: entry.connection_type,
    ca_file: entry.ca_file,
    api_key: '',
    provider_api_key: '',
    connection_error: '',
  });
  choose_collection_to_open(wb, entry.default_collection);
  wb.store.write(saved_part, { filled_id: id, saved_error: '', saved_notice: '' });
}

/**
 * Before a connect: when the form holds a saved connection whose keys the keyring keeps and no key was typed,
 * reads them into the form. False when the keyring failed (the form's error line says why).
 */
export async function read_remembered_keys(wb: Workbench): Promise<boolean> {
  const entry = find(wb, wb.store.read(saved_part).filled_id);
  const form = wb.store.read(form_part);
  if (!entry?.remember_key || !is_native_shell() || form.api_key.trim() !== '' || form.provider_api_key.trim() !== '') return true;
  // A connection's keys go only to its own database: not when the form was changed to name another one.
  if (base_url(form.endpoint_text) !== base_url(entry.endpoint_text) || form.connection_type !== entry.connection_type) return true;
  try {
    const keys = await read_keys(entry.id);
    wb.store.write(form_part, { api_key: keys.api_key, provider_api_key: keys.provider_key });
    return true;
  } catch (failure) {
    wb.store.write(form_part, { connection_error: failure_message(failure, 'The system keyring did not give the key.') });
    return false;
  }
}

/** The Connect button: the keys a saved connection keeps, then the connect. */
export async function connect_form(wb: Workbench): Promise<void> {
  if (wb.store.read(form_part).connecting) return;
  if (await read_remembered_keys(wb)) await connect(wb);
}

/** Fills the form with a saved connection and connects to it. */
export async function connect_saved(wb: Workbench, id: string): Promise<void> {
  if (wb.store.read(form_part).connecting) return;
  fill_form(wb, id);
  await connect_form(wb);
}

export function start_edit(wb: Workbench, id: string): void {
  wb.store.write(saved_part, { editing_id: id, deleting_id: '', saved_error: '', saved_notice: '' });
}

export function end_edit(wb: Workbench): void {
  wb.store.write(saved_part, { editing_id: '' });
}

/** Renames, recolours or changes the default collection of a saved connection. */
export function apply_edit(wb: Workbench, id: string, change: Pick<SavedConnection, 'name' | 'colour' | 'default_collection'>): void {
  const name = change.name.trim();
  if (name === '') {
    wb.store.write(saved_part, { saved_error: 'A saved connection needs a name.' });
    return;
  }
  keep(
    wb,
    list_of(wb).map((entry) => (entry.id === id ? { ...entry, ...change, name, default_collection: change.default_collection.trim() } : entry)),
    { editing_id: '', saved_error: '', saved_notice: `Saved ${name}.` },
  );
}

export function ask_delete(wb: Workbench, id: string): void {
  wb.store.write(saved_part, { deleting_id: id, editing_id: '', saved_error: '', saved_notice: '' });
}

/** Deletes a saved connection and, first, its keys: a connection whose keys could not be removed stays listed. */
export async function confirm_delete(wb: Workbench, id: string): Promise<void> {
  const entry = find(wb, id);
  if (!entry || wb.store.read(saved_part).saved_busy) return;
  wb.store.write(saved_part, { saved_busy: true, saved_error: '' });
  if (entry.remember_key && is_native_shell()) {
    try {
      await delete_keys(id);
    } catch (failure) {
      wb.store.write(saved_part, { saved_busy: false, deleting_id: '', saved_error: failure_message(failure, 'The system keyring did not delete the keys.') });
      return;
    }
  }
  const filled_id = wb.store.read(saved_part).filled_id === id ? '' : wb.store.read(saved_part).filled_id;
  keep(wb, list_of(wb).filter((other) => other.id !== id), { saved_busy: false, deleting_id: '', filled_id, saved_notice: `Deleted ${entry.name}.` });
}

/** Exports the list (it holds no key) as a JSON file. */
export async function export_saved(wb: Workbench): Promise<void> {
  try {
    const outcome = await save_file(EXPORT_FILE_NAME, serialise_saved_list(list_of(wb)), 'application/json');
    if (outcome === 'saved') wb.store.write(saved_part, { saved_error: '', saved_notice: `Exported ${list_of(wb).length} connections (without keys).` });
  } catch (failure) {
    wb.store.write(saved_part, { saved_error: failure_message(failure, 'The list was not exported.') });
  }
}

/** Imports an exported list: each connection is added, or replaces the settings of the one with its id. */
export function import_saved(wb: Workbench, source: string): void {
  try {
    const imported = parse_saved_list(source);
    keep(wb, merge_imported(list_of(wb), imported), { saved_error: '', saved_notice: `Imported ${imported.length} connections.` });
  } catch (failure) {
    wb.store.write(saved_part, { saved_error: failure_message(failure, 'The file could not be imported.'), saved_notice: '' });
  }
}

/** The saved connection of the connected database: the one the form was filled from, else the first with its address and type. */
export function connected_saved(state: Pick<SavedState, 'saved_connections' | 'filled_id'>, connection: { base_url: string; connection_type: string } | null): SavedConnection | undefined {
  if (!connection) return undefined;
  const matches = (entry: SavedConnection) => base_url(entry.endpoint_text) === connection.base_url && entry.connection_type === connection.connection_type;
  const filled = state.saved_connections.find((entry) => entry.id === state.filled_id);
  return filled && matches(filled) ? filled : state.saved_connections.find(matches);
}

export function open_switcher(wb: Workbench): void {
  wb.store.write(saved_part, { switcher_open: true });
}

export function close_switcher(wb: Workbench): void {
  wb.store.write(saved_part, { switcher_open: false });
}
