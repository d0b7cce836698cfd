// The session: the connected database and its schema, the collection the user works on, and the view
// shown. Every view reads it; only the connect flow and the navigation (through the functions here)
// write it.

import type { Connection } from '../database/connection.ts';
import type { CollectionDefinition, SchemaDocument } from '../database/records.ts';
import { collection_name, schema_collections } from '../database/records.ts';
import { define_part } from './store.ts';
import type { Workbench } from './workbench.ts';

/** The views of the workspace: the tabs in their order, then the views of the whole database, which the top bar opens. */
export const VIEW_KEYS = ['overview', 'schema', 'objects', 'statistics', 'tenants', 'insert', 'index', 'graphql', 'raw', 'cluster', 'backups', 'aliases', 'users'] as const;
export type ViewKey = (typeof VIEW_KEYS)[number];

/** The views of the whole database rather than of a collection: the top bar opens them, once a schema is loaded. */
export const DATABASE_VIEWS: readonly ViewKey[] = ['cluster', 'backups', 'aliases', 'users'];

export interface SessionState {
  loaded_schema: SchemaDocument | null;
  /** The database of the last successful connect, which every database call uses; none before it and after a failed one. */
  connection: Connection | null;
  /** The "Open Collection" chooser's text. */
  open_collection_choice: string;
  selected_collection_name: string;
  current_view: ViewKey;
}

export const session_part = define_part<SessionState>('session', () => ({
  loaded_schema: null,
  connection: null,
  open_collection_choice: '',
  selected_collection_name: '',
  current_view: 'overview',
}));

export const session = (wb: Workbench): SessionState => wb.store.read(session_part);

/** A connect's outcome: the schema and connection it bound, and the collection it made current; none after a failure. */
export function set_connected(wb: Workbench, outcome: { loaded_schema: SchemaDocument; connection: Connection; selected_collection_name: string } | null): void {
  wb.store.write(
    session_part,
    outcome === null
      ? { loaded_schema: null, connection: null, selected_collection_name: '' }
      : { ...outcome, current_view: 'overview' },
  );
}

/**
 * A collection made or changed outside a reload (an import or a restore created it, its settings changed)
 * joins the loaded schema in place of one of the same name, where that one was, or else at the end.
 */
export function add_collection(wb: Workbench, definition: CollectionDefinition): void {
  const created = collection_name(definition).toLowerCase();
  wb.store.write(session_part, (state) => {
    const schema = state.loaded_schema;
    const all = schema_collections(schema);
    const at = all.findIndex((c) => collection_name(c).toLowerCase() === created);
    const classes = at < 0 ? [...all, definition] : [...all.slice(0, at), definition, ...all.slice(at + 1).filter((c) => collection_name(c).toLowerCase() !== created)];
    return { loaded_schema: schema !== null && typeof schema === 'object' && !Array.isArray(schema) ? { ...schema, classes } : { classes: [definition] } };
  });
}

/** A deleted collection is current no more: the reload that follows picks the collection to show. */
export function forget_selection(wb: Workbench): void {
  wb.store.write(session_part, { selected_collection_name: '' });
}
