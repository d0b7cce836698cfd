// Saved connections as records: what one holds, the palette of its window colour, and the text they are
// kept and exported in. A saved connection never holds a key: the keys live in the desktop program's
// system keyring (keyring.ts), and reading a list drops any member it does not know, a key included.

import type { ConnectionType } from '../database/endpoint.ts';

export interface SavedConnection {
  /** Stable while the connection exists: the keyring names its keys by it. */
  id: string;
  name: string;
  endpoint_text: string;
  connection_type: ConnectionType;
  /** A key of COLOURS, or '' for none. */
  colour: string;
  /** The collection a connect opens ('' for the first). */
  default_collection: string;
  /** A PEM file of certificate authorities (desktop program only). */
  ca_file: string;
  /** Whether its keys are kept in the system keyring (desktop program only). */
  remember_key: boolean;
}

/** Where the list is kept: the web view's local storage, under this key. */
export const SAVED_STORAGE_KEY = 'kestrin-ui-connections';
export const EXPORT_FILE_NAME = 'kestrin-connections.json';

/** The colours a connection can mark the window with. */
export const COLOURS: readonly { key: string; label: string; value: string }[] = [
  { key: '', label: 'No colour', value: '' },
  { key: 'green', label: 'Green', value: '#2e9e5b' },
  { key: 'blue', label: 'Blue', value: '#2f6fde' },
  { key: 'yellow', label: 'Yellow', value: '#d9a400' },
  { key: 'orange', label: 'Orange', value: '#e0702a' },
  { key: 'red', label: 'Red', value: '#d63a3a' },
  { key: 'purple', label: 'Purple', value: '#8a4fd6' },
];

export function colour_value(key: string): string {
  return COLOURS.find((colour) => colour.key === key)?.value ?? '';
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** One entry read from a stored or imported list, only its known members; none when it is unusable. */
function read_entry(value: unknown): SavedConnection | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const entry = value as Record<string, unknown>;
  const id = text(entry.id);
  const name = text(entry.name).trim();
  if (id === '' || name === '') return null;
  return {
    id,
    name,
    endpoint_text: text(entry.endpoint_text),
    connection_type: entry.connection_type === 'cluster' ? 'cluster' : 'local',
    colour: COLOURS.some((colour) => colour.key === entry.colour) ? (entry.colour as string) : '',
    default_collection: text(entry.default_collection),
    ca_file: text(entry.ca_file),
    remember_key: entry.remember_key === true,
  };
}

/** The list in a stored or exported text; fails with a message when the text is no such list. */
export function parse_saved_list(source: string): SavedConnection[] {
  let value: unknown;
  try {
    value = JSON.parse(source);
  } catch {
    throw new Error('This file is not a list of saved connections: it is not JSON.');
  }
  const list = (value as { connections?: unknown } | null)?.connections;
  if (!Array.isArray(list)) throw new Error('This file is not a list of saved connections: it has no "connections" list.');
  const seen = new Set<string>();
  return list.map(read_entry).filter((entry): entry is SavedConnection => entry !== null && !seen.has(entry.id) && (seen.add(entry.id), true));
}

/** The text a list is kept and exported in: its known members only. */
export function serialise_saved_list(list: readonly SavedConnection[]): string {
  const connections = list.map(({ id, name, endpoint_text, connection_type, colour, default_collection, ca_file, remember_key }) => ({
    id,
    name,
    endpoint_text,
    connection_type,
    colour,
    default_collection,
    ca_file,
    remember_key,
  }));
  return JSON.stringify({ version: 1, connections }, null, 2);
}

/**
 * The list after an import: an imported connection with the id of one already saved replaces its settings
 * (its keys, and whether it has any, stay as they were here); the others are added, without keys.
 */
export function merge_imported(current: readonly SavedConnection[], imported: readonly SavedConnection[]): SavedConnection[] {
  const by_id = new Map(imported.map((entry) => [entry.id, entry]));
  const merged = current.map((entry) => {
    const replacement = by_id.get(entry.id);
    return replacement ? { ...replacement, remember_key: entry.remember_key } : entry;
  });
  const known = new Set(current.map((entry) => entry.id));
  return [...merged, ...imported.filter((entry) => !known.has(entry.id)).map((entry) => ({ ...entry, remember_key: false }))];
}

/** A new id, unique enough to name keys in the keyring. */
export function new_connection_id(): string {
  return globalThis.crypto?.randomUUID?.() ?? `c-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}
