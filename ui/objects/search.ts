// Building the listing and the searches of the Objects view: pure functions over the state.

import { collection_properties, current_collection } from '../state/derived.ts';
import type { CollectionDefinition, SearchMode, WorkbenchState } from '../state/state.ts';

const MAX_SEARCH_FIELDS = 8;

/** Whether a collection has a vectorizer that semantic and hybrid searches can use. */
export function has_usable_vectorizer(collection: CollectionDefinition | null): boolean {
  const vectorizer = collection?.vectorizer;
  return typeof vectorizer === 'string' && vectorizer !== '' && vectorizer !== 'none';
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

/** The text inside a GraphQL string: backslashes doubled first, then a backslash before each double quote. */
export function escape_graphql_text(text: string): string {
  return text.replaceAll('\\', '\\\\').replaceAll('"', '\\"');
}

export function search_argument(mode: 'semantic' | 'hybrid' | 'keyword', escaped_text: string, certainty: number): string {
  switch (mode) {
    case 'semantic':
      return `nearText: {concepts: ["${escaped_text}"], certainty: ${certainty}}`;
    case 'hybrid':
      return `hybrid: {query: "${escaped_text}", alpha: 0.5}`;
    case 'keyword':
      return `bm25: {query: "${escaped_text}"}`;
  }
}

export function search_query(collection_name: string, argument: string, limit: number, fields: string[]): string {
  return get_query({ collection: collection_name, argument, limit, fields });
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
}

export function get_query(query: GetQuery): string {
  const args: string[] = [];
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
export function count_query(collection: string, where: string | null): string {
  return `{ Aggregate { ${collection}${where ? `(where: ${where})` : ''} { meta { count } } } }`;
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
