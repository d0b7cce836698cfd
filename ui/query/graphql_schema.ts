// The connected database's GraphQL schema, for the console's completion and validation: an introspection
// query sent when the console is shown after a connect, its result kept per connected endpoint for as
// long as the loaded schema stays the same. When the query fails the console has no completion.

import { call_database_json } from '../database/client.ts';
import { GRAPHQL_PATH } from '../database/paths.ts';
import type { JsonValue, SchemaDocument } from '../state/state.ts';
import type { Store } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

interface Cached {
  /** The loaded schema the result belongs to: a changed schema (a connect, a created collection) asks again. */
  schema: SchemaDocument;
  /** The introspection result, or none when the query failed. */
  result: Promise<JsonValue | null>;
}

const caches = new WeakMap<Store, Map<string, Cached>>();

/** The `data` of an introspection reply that holds a schema; none otherwise. */
export function read_introspection(value: unknown): JsonValue | null {
  if (typeof value !== 'object' || value === null) return null;
  const data = (value as { data?: unknown }).data;
  if (typeof data !== 'object' || data === null) return null;
  const schema = (data as { __schema?: unknown }).__schema;
  return typeof schema === 'object' && schema !== null ? (data as JsonValue) : null;
}

/**
 * Puts the introspection result of the connected database into `graphql_schema`, asking for it once per
 * endpoint and loaded schema. A result that arrives after the schema changed is not shown.
 */
export async function load_graphql_schema(wb: Workbench): Promise<void> {
  const { connection, loaded_schema } = wb.store.get();
  if (!connection || !loaded_schema) return;
  let cache = caches.get(wb.store);
  if (!cache) caches.set(wb.store, (cache = new Map()));
  let known = cache.get(connection.base_url);
  if (known?.schema !== loaded_schema) {
    // The query's text comes with the GraphQL code the console's editor loads anyway.
    const result = import('graphql')
      .then(({ getIntrospectionQuery }) =>
        call_database_json(wb, connection, { method: 'POST', path: GRAPHQL_PATH, body: { query: getIntrospectionQuery() } }, read_introspection),
      )
      .catch(() => null);
    known = { schema: loaded_schema, result };
    cache.set(connection.base_url, known);
    wb.store.update({ graphql_schema: null });
  }
  const result = await known.result;
  if (wb.store.get().loaded_schema === loaded_schema) wb.store.update({ graphql_schema: result });
}
