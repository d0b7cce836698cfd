// The starting query of the GraphQL console for a collection.

import { tenant_argument } from '../database/queries.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { plain_text, property_list } from '../schema/values.ts';

/** How many property names the starting query selects. */
const SELECTED_NAMES = 5;

/**
 * A Get query of five objects of the collection with its first five property names (in schema order)
 * and the id and distance of each object. Lines are joined by a line feed, none after the last.
 * Properties without a name are passed over; without any name the selection is `_additional { id }`.
 * With a tenant chosen, the query reads that tenant.
 */
export function default_graphql_query(collection: CollectionDefinition, tenant = ''): string {
  const names = property_list(collection)
    .map((property) => plain_text(property.name) ?? '')
    .filter((name) => name !== '')
    .slice(0, SELECTED_NAMES);
  const selection = names.length > 0 ? names : ['_additional { id }'];
  return [
    '{',
    '  Get {',
    `    ${collection_name(collection)}(${tenant_argument(tenant)}limit: 5) {`,
    ...selection.map((name) => `      ${name}`),
    '      _additional {',
    '        id',
    '        distance',
    '      }',
    '    }',
    '  }',
    '}',
  ].join('\n');
}
