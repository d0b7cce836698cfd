// Building the listing and the searches of the Objects view: pure functions over the state.

import { escape_graphql_text, tenant_field } from '../database/queries.ts';
import { named_vectors, text_vectors } from '../schema/vectors.ts';
import { collection_properties, current_collection } from '../state/derived.ts';
import type { CollectionDefinition, SearchMode, WorkbenchState } from '../state/state.ts';

export { escape_graphql_text };

const MAX_SEARCH_FIELDS = 8;

/** Whether a collection has a vectorizer that semantic and hybrid searches can use: its own, or a named vector's text vectorizer. */
export function has_usable_vectorizer(collection: CollectionDefinition | null): boolean {
  if (collection === null) return false;
  if (text_vectors(collection).length > 0) return true;
  const vectorizer = collection.vectorizer;
  return typeof vectorizer === 'string' && vectorizer !== '' && vectorizer !== 'none';
}

/**
 * The named vector a semantic or hybrid search targets: the chosen one if it has a text vectorizer, else
 * the first that has one. Empty when the search needs no target: a collection without named vectors, or
 * with only one (the database then uses it).
 */
export function search_target(collection: CollectionDefinition, chosen: string): string {
  if (named_vectors(collection).length < 2) return '';
  const candidates = text_vectors(collection);
  return (candidates.find((v) => v.name === chosen) ?? candidates[0])?.name ?? '';
}

/** The mode in force: semantic and hybrid fall back to browse without a usable vectorizer. */
export function effective_search_mode(state: Pick<WorkbenchState, 'search_mode' | 'loaded_schema' | 'selected_collection_name'>): SearchMode {
  const mode = state.search_mode;
  if ((mode === 'semantic' || mode === 'hybrid') && !has_usable_vectorizer(current_collection(state))) return 'browse';
  return mode;
}

/**
 * The sub-fields a search asks for of the types the server answers as objects: a plain field request
 * for them fails the whole query. A blob is a plain text field there.
 */
const SUB_FIELDS: Readonly<Record<string, string>> = {
  geoCoordinates: 'latitude longitude',
  phoneNumber: 'input internationalFormatted nationalFormatted national valid countryCode defaultCountry',
};

/**
 * The field selections a search asks for: plain properties (no references, no objects), at most eight,
 * in order; geo coordinates and phone numbers with their sub-fields.
 */
export function search_fields(collection: CollectionDefinition): string[] {
  const fields: string[] = [];
  for (const property of collection_properties(collection)) {
    if (!Array.isArray(property.dataType)) continue;
    const first: unknown = property.dataType[0];
    if (typeof first !== 'string' || first === '' || /^[A-Z]/.test(first) || first === 'object' || first === 'object[]') continue;
    if (typeof property.name !== 'string') continue;
    const sub_fields = Object.hasOwn(SUB_FIELDS, first) ? SUB_FIELDS[first] : undefined;
    fields.push(sub_fields === undefined ? property.name : `${property.name} { ${sub_fields} }`);
    if (fields.length === MAX_SEARCH_FIELDS) break;
  }
  return fields;
}

/** The search argument; `target` names the named vector of a semantic or hybrid search (empty: none). */
export function search_argument(mode: 'semantic' | 'hybrid' | 'keyword', escaped_text: string, certainty: number, target = ''): string {
  const targets = target === '' ? '' : `, targetVectors: ["${escape_graphql_text(target)}"]`;
  switch (mode) {
    case 'semantic':
      return `nearText: {concepts: ["${escaped_text}"], certainty: ${certainty}${targets}}`;
    case 'hybrid':
      return `hybrid: {query: "${escaped_text}", alpha: 0.5${targets}}`;
    case 'keyword':
      return `bm25: {query: "${escaped_text}"}`;
  }
}

/** The search's Get query; a multi-tenant collection's query names the tenant first. */
export function search_query(collection_name: string, argument: string, limit: number, fields: string[], tenant = ''): string {
  return get_query({ collection: collection_name, argument, limit, fields, tenant });
}

export interface SortChoice {
  property: string;
  order: 'asc' | 'desc';
}

/** A Get query: the search argument (none for a filtered or sorted listing), then the filter, the page and the order. */
export interface GetQuery {
  collection: string;
  argument?: string;
  /** A `where` argument built by where.ts. */
  where?: string | null;
  limit: number;
  /** Left out when 0. */
  offset?: number;
  sort?: SortChoice | null;
  fields: string[];
  /** The tenant of a multi-tenant collection; empty or left out for others. */
  tenant?: string;
}

export function get_query(query: GetQuery): string {
  const args: string[] = [];
  if (query.tenant) args.push(tenant_field(query.tenant));
  if (query.argument) args.push(query.argument);
  if (query.where) args.push(`where: ${query.where}`);
  args.push(`limit: ${query.limit}`);
  if (query.offset) args.push(`offset: ${query.offset}`);
  if (query.sort) args.push(`sort: [{path: ["${escape_graphql_text(query.sort.property)}"], order: ${query.sort.order}}]`);
  return [
    '{',
    '  Get {',
    `    ${query.collection}(${args.join(', ')}) {`,
    ...query.fields.map((field) => `      ${field}`),
    '      _additional { id distance }',
    '    }',
    '  }',
    '}',
  ].join('\n');
}

/** The number of objects a filter finds (all of the collection without one). */
export function count_query(collection: string, where: string | null, tenant = ''): string {
  const args = [...(tenant === '' ? [] : [tenant_field(tenant)]), ...(where ? [`where: ${where}`] : [])];
  return `{ Aggregate { ${collection}${args.length > 0 ? `(${args.join(', ')})` : ''} { meta { count } } } }`;
}

/**
 * The properties after a save: members that exist keep their place and take the new value,
 * new members follow at the end, members absent from the edit remain.
 */
export function merge_properties(old_properties: unknown, edited: unknown): unknown {
  const base = old_properties !== null && typeof old_properties === 'object' && !Array.isArray(old_properties) ? old_properties : {};
  if (edited === null || typeof edited !== 'object' || Array.isArray(edited)) return { ...base };
  return { ...base, ...edited };
}
