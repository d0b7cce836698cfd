// GraphQL in the editor: colouring, and completion and validation against the connected database's
// schema, built from its introspection result. Without a schema there is colouring only.

import { graphql, updateSchema } from 'cm6-graphql';
import { buildClientSchema, type GraphQLSchema, type IntrospectionQuery } from 'graphql';
import type { LanguageSetup } from './editor_view.ts';

const built = new WeakMap<object, GraphQLSchema | null>();

/** The schema of an introspection result; none when it is missing or cannot be read. */
export function schema_of(introspection: unknown): GraphQLSchema | undefined {
  if (typeof introspection !== 'object' || introspection === null) return undefined;
  let schema = built.get(introspection);
  if (schema === undefined) {
    try {
      schema = buildClientSchema(introspection as IntrospectionQuery);
    } catch {
      schema = null;
    }
    built.set(introspection, schema);
  }
  return schema ?? undefined;
}

export function graphql_setup(): LanguageSetup {
  let schema: GraphQLSchema | undefined;
  // A schema the validator refuses still serves completion; validation then stays quiet.
  const options = { showErrorOnInvalidSchema: false };
  return {
    extensions: () => graphql(schema, options),
    set_schema(view, introspection) {
      const next = schema_of(introspection);
      if (next === schema) return;
      schema = next;
      updateSchema(view, schema);
    },
  };
}
