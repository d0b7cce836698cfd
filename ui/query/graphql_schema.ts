// The connected database's GraphQL schema, for the console's completion and validation: an introspection
// query sent when the console is shown after a connect, its result kept per connected endpoint for as
// long as the loaded schema stays the same. When the query fails the console has no completion.

import { call_database_json } from '../database/client.ts';
import { GRAPHQL_PATH } from '../database/paths.ts';
import { read_introspection } from '../database/replies.ts';
import type { JsonValue, SchemaDocument } from '../database/records.ts';
import { run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Store } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';
import { graphql_part } from './graphql_state.ts';

interface Cached {
  /** The loaded schema the result belongs to: a changed schema (a connect, a created collection) asks again. */
  schema: SchemaDocument;
  /** The introspection result, or none when the query failed. */
  result: Promise<JsonValue | null>;
}

const caches = new WeakMap<Store, Map<string, Cached>>();

/**
 * Puts the introspection result of the connected database into `graphql_schema`, asking for it once per
 * endpoint and loaded schema. A result that arrives after the schema changed is not shown.
 */
export function load_graphql_schema(wb: Workbench): Promise<void> {
  const { connection, loaded_schema } = session(wb);
  if (!connection || !loaded_schema) return Promise.resolve();
  let cache = caches.get(wb.store);
  if (!cache) caches.set(wb.store, (cache = new Map()));
  let known = cache.get(connection.base_url);
  if (known?.schema !== loaded_schema) {
    // The query's text comes with the GraphQL code the console's editor loads anyway. The request is
    // shared by every later run for this schema, so no run's cancel aborts it.
    const result = import('graphql')
      .then(({ getIntrospectionQuery }) =>
        call_database_json(wb, connection, { method: 'POST', path: GRAPHQL_PATH, body: { query: getIntrospectionQuery() } }, read_introspection),
      )
      .catch(() => null);
    known = { schema: loaded_schema, result };
    cache.set(connection.base_url, known);
    wb.store.write(graphql_part, { graphql_schema: null });
  }
  const { result } = known;
  return run_request(wb, {
    part: graphql_part,
    channel: 'introspection',
    work: () => result,
    apply: (schema) => {
      if (session(wb).loaded_schema === loaded_schema) wb.store.write(graphql_part, { graphql_schema: schema });
    },
  });
}
