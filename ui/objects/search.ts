// Building the listing and the searches of the Objects view: pure functions over the state.

import { escape_graphql_text, tenant_field } from '../database/queries.ts';
import { first_data_type, is_record } from '../schema/values.ts';
import { collection_distance, is_text_vectorizer, named_vectors, text_vectors } from '../schema/vectors.ts';
import { current_collection } from '../state/derived.ts';
import { where_text, type FilterJoin, type FilterRow } from './where.ts';
import { collection_name, collection_properties, type CollectionDefinition, type JsonValue, type ObjectRecord, type PropertyDefinition } from '../database/records.ts';
import type { SessionState } from '../state/session.ts';

export { escape_graphql_text };

/** `similar` searches from an object (nearObject), `vector` from a pasted vector (nearVector). */
export type SearchMode = 'browse' | 'keyword' | 'semantic' | 'hybrid' | 'similar' | 'vector';
/** How a hybrid search fuses its keyword and vector results; empty leaves it to the server. */
export type FusionType = '' | 'rankedFusion' | 'relativeScoreFusion';
export type SortOrder = 'asc' | 'desc';

/** What a query is built from: the current collection, the chosen tenant, and the Objects view's form. */
export type QueryForm = Pick<SessionState, 'loaded_schema' | 'selected_collection_name'> & {
  chosen_tenant: string;
  search_mode: SearchMode;
  search_text: string;
  certainty: number;
  max_distance: string;
  target_vector: string;
  /** Hybrid: the weight of the vector search (0 keyword only, 1 vector only) and the fusion. */
  alpha: number;
  fusion: FusionType;
  /** Keyword and hybrid results carry the server's explanation of their score. */
  explain_score: boolean;
  /** The list carries each object's vectors. */
  with_vectors: boolean;
  filter_rows: readonly FilterRow[];
  filter_join: FilterJoin;
  sort_property: string;
  sort_order: SortOrder;
  result_limit: number;
  /** The consistency level of a replicated collection's reads; empty for a collection of one replica. */
  consistency: string;
};

/** Whether a collection has a vectorizer that semantic and hybrid searches can use: its own, or a named vector's text vectorizer. */
export function has_usable_vectorizer(collection: CollectionDefinition | null): boolean {
  if (collection === null) return false;
  if (text_vectors(collection).length > 0) return true;
  const vectorizer = collection.vectorizer;
  return typeof vectorizer === 'string' && is_text_vectorizer(vectorizer);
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

/**
 * The named vector a search from an object or a pasted vector compares with: any named vector (the chosen
 * one, else the first), none for a collection with fewer than two.
 */
export function vector_target(collection: CollectionDefinition, chosen: string): string {
  const vectors = named_vectors(collection);
  if (vectors.length < 2) return '';
  return (vectors.find((v) => v.name === chosen) ?? vectors[0]!).name;
}

/** The distance metric of the vector a semantic search compares with: the target's, or the collection's own. */
export function search_distance(collection: CollectionDefinition, chosen: string): string {
  const vectors = named_vectors(collection);
  if (vectors.length === 0) return collection_distance(collection);
  const target = search_target(collection, chosen);
  return (vectors.find((v) => v.name === target) ?? vectors[0]!).distance;
}

/** The mode in force: semantic and hybrid fall back to browse without a usable vectorizer. */
export function effective_search_mode(state: Pick<QueryForm, 'search_mode' | 'loaded_schema' | 'selected_collection_name'>): SearchMode {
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

/** The collections a reference property points to: its data types when they name collections. */
function reference_targets(property: PropertyDefinition): string[] {
  if (!Array.isArray(property.dataType)) return [];
  return property.dataType.filter((t): t is string => typeof t === 'string' && /^[A-Z]/.test(t));
}

/** The selection of one property; none for a property the query cannot ask (no name, no type). */
function property_field(property: PropertyDefinition, known: ReadonlySet<string> | null): string | null {
  const name = property.name;
  if (typeof name !== 'string' || name === '') return null;
  const type = first_data_type(property);
  if (type === '') return null;
  const targets = reference_targets(property);
  if (targets.length > 0) {
    // A reference answers the objects it points to; their ids make the beacons the listing shows.
    const fragments = targets.filter((t) => known === null || known.has(t)).map((t) => `... on ${t} { __typename _additional { id } }`);
    return fragments.length === 0 ? null : `${name} { ${fragments.join(' ')} }`;
  }
  if (type === 'object' || type === 'object[]') {
    const nested = Array.isArray(property.nestedProperties) ? property.nestedProperties.filter(is_record) : [];
    const fields = nested.map((p) => property_field(p, known)).filter((f) => f !== null);
    return fields.length === 0 ? null : `${name} { ${fields.join(' ')} }`;
  }
  const sub_fields = Object.hasOwn(SUB_FIELDS, type) ? SUB_FIELDS[type] : undefined;
  return sub_fields === undefined ? name : `${name} { ${sub_fields} }`;
}

/**
 * The field selections of a Get query: every property of the collection in schema order, so that a page
 * read through GraphQL holds what the listing holds. Nested objects ask for all their sub-fields,
 * references for the ids of the objects they point to (in `known` collections, when given), geo
 * coordinates and phone numbers for their parts.
 */
export function search_fields(collection: CollectionDefinition, known: ReadonlySet<string> | null = null): string[] {
  return collection_properties(collection)
    .map((p) => property_field(p, known))
    .filter((f) => f !== null);
}

/** A value without null members at any depth: the listing leaves out what is not set. */
function without_nulls(value: JsonValue): JsonValue {
  if (Array.isArray(value)) return value.map(without_nulls);
  if (value === null || typeof value !== 'object') return value;
  const out: { [key: string]: JsonValue } = {};
  for (const [key, member] of Object.entries(value)) if (member !== null) out[key] = without_nulls(member);
  return out;
}

/** A reference as the listing gives it, from the class and the id a Get query answers for the object it points to. */
function beacon(item: JsonValue): JsonValue {
  const additional = is_record(item) ? item._additional : undefined;
  const id = is_record(additional) && typeof additional.id === 'string' ? additional.id : null;
  const target = is_record(item) && typeof item.__typename === 'string' ? item.__typename : null;
  return id === null || target === null ? item : { beacon: `weaviate://localhost/${target}/${id}`, href: `/v1/objects/${target}/${id}` };
}

/**
 * A Get query's object with its property values as the listing gives them: references as beacons, and
 * no member that is null (the listing leaves out what is not set). `_additional` stays as answered.
 */
export function listed_values(object: ObjectRecord, collection: CollectionDefinition): ObjectRecord {
  const properties = new Map(collection_properties(collection).map((p) => [p.name, p]));
  const out: ObjectRecord = {};
  for (const [name, value] of Object.entries(object)) {
    if (name === '_additional') {
      out[name] = value;
      continue;
    }
    if (value === null) continue;
    const property = properties.get(name);
    const reference = property !== undefined && reference_targets(property).length > 0;
    out[name] = reference && Array.isArray(value) ? value.map(beacon) : without_nulls(value);
  }
  return out;
}

/** What a semantic search bounds its results by: a certainty (only the cosine distance has one), a largest distance, or nothing. */
export type VectorLimit = { certainty: number } | { distance: number } | null;

export interface HybridSettings {
  alpha: number;
  fusion: FusionType;
}
const DEFAULT_HYBRID: HybridSettings = { alpha: 0.5, fusion: '' };

/**
 * The search argument; `target` names the named vector of a vector or hybrid search (empty: none). The text
 * is the escaped query, the id of a `similar` search, or the vector of a `vector` search as a JSON list.
 */
export function search_argument(mode: Exclude<SearchMode, 'browse'>, escaped_text: string, limit: VectorLimit, target = '', hybrid = DEFAULT_HYBRID): string {
  const targets = target === '' ? '' : `, targetVectors: ["${escape_graphql_text(target)}"]`;
  switch (mode) {
    case 'semantic': {
      const bound = limit === null ? '' : 'certainty' in limit ? `, certainty: ${limit.certainty}` : `, distance: ${limit.distance}`;
      return `nearText: {concepts: ["${escaped_text}"]${bound}${targets}}`;
    }
    case 'hybrid': {
      const fusion = hybrid.fusion === '' ? '' : `, fusionType: ${hybrid.fusion}`;
      return `hybrid: {query: "${escaped_text}", alpha: ${hybrid.alpha}${fusion}${targets}}`;
    }
    case 'keyword':
      return `bm25: {query: "${escaped_text}"}`;
    case 'similar':
      return `nearObject: {id: "${escaped_text}"${targets}}`;
    case 'vector':
      return `nearVector: {vector: ${escaped_text}${targets}}`;
  }
}

/** A pasted vector: a JSON list of numbers, or of lists of numbers for a multi-vector; compact, or why not. */
export function read_vector_text(text: string): { vector: string } | { error: string } {
  const refused = { error: 'Vector: paste a JSON list of numbers, such as [0.1, -0.2, 0.3].' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return refused;
  }
  const numbers = (list: unknown) => Array.isArray(list) && list.length > 0 && list.every((x) => typeof x === 'number' && Number.isFinite(x));
  if (!Array.isArray(value) || !(numbers(value) || (value.length > 0 && value.every(numbers)))) return refused;
  return { vector: JSON.stringify(value) };
}

/**
 * The `_additional` selection of a page: the id and distance; the score of keyword and hybrid results, with
 * the server's explanation when asked; and the vectors when asked: the collection's own, or each named one.
 */
export function additional_field(query: Pick<ListQuery, 'mode' | 'explain_score' | 'with_vectors'>, collection: CollectionDefinition | null): string {
  const fields = ['id', 'distance'];
  if (query.mode === 'keyword' || query.mode === 'hybrid') fields.push('score', ...(query.explain_score ? ['explainScore'] : []));
  if (query.with_vectors && collection) {
    const names = named_vectors(collection).map((v) => v.name);
    fields.push(names.length === 0 ? 'vector' : `vectors { ${names.join(' ')} }`);
  }
  return `_additional { ${fields.join(' ')} }`;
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
  /** Continues after this object id (a plain listing's cursor); left out when empty. */
  after?: string;
  /** The consistency level of a replicated collection; left out when empty. */
  consistency?: string;
  /** The `_additional` selection; by default the id and the distance. */
  additional?: string;
}

export function get_query(query: GetQuery): string {
  const args: string[] = [];
  if (query.tenant) args.push(tenant_field(query.tenant));
  if (query.argument) args.push(query.argument);
  if (query.where) args.push(`where: ${query.where}`);
  args.push(`limit: ${query.limit}`);
  if (query.offset) args.push(`offset: ${query.offset}`);
  if (query.after) args.push(`after: "${escape_graphql_text(query.after)}"`);
  if (query.consistency) args.push(`consistencyLevel: ${query.consistency}`);
  if (query.sort) args.push(`sort: [{path: ["${escape_graphql_text(query.sort.property)}"], order: ${query.sort.order}}]`);
  return [
    '{',
    '  Get {',
    `    ${query.collection}(${args.join(', ')}) {`,
    ...query.fields.map((field) => `      ${field}`),
    `      ${query.additional ?? '_additional { id distance }'}`,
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

/**
 * How a save sends an edit: the plain properties merged by a PATCH, and each reference property the edit
 * changed as a whole new list. The server adds every reference a PATCH names to those the object holds,
 * so a PATCH could neither keep an unchanged list single nor remove a reference; the references
 * endpoint replaces a list instead. References the edit leaves as they were are not sent at all.
 */
export function split_edit(
  edited: unknown,
  old_properties: unknown,
  collection: CollectionDefinition | null,
): { properties: unknown; references: [string, unknown[]][] } {
  if (collection === null || edited === null || typeof edited !== 'object' || Array.isArray(edited)) return { properties: edited, references: [] };
  const old = old_properties !== null && typeof old_properties === 'object' ? (old_properties as Record<string, unknown>) : {};
  const names = new Set(collection_properties(collection).filter((p) => reference_targets(p).length > 0).map((p) => p.name));
  const properties: Record<string, unknown> = {};
  const references: [string, unknown[]][] = [];
  for (const [name, value] of Object.entries(edited)) {
    const reference = names.has(name) && (Array.isArray(value) || value === null);
    if (!reference) properties[name] = value;
    else if (!(name in old && JSON.stringify(value) === JSON.stringify(old[name]))) references.push([name, (value ?? []) as unknown[]]);
  }
  return { properties, references };
}

/**
 * What a page, its count and the pager ask: one value, fixed when the query starts. Every page of the
 * list and its count come from the query the list was started with; any change of the form starts
 * another query at its first page.
 */
export interface ListQuery {
  readonly collection: string;
  readonly tenant: string;
  readonly mode: SearchMode;
  /** The search text ('' for Browse), the named vector and the bound of a semantic search. */
  readonly text: string;
  readonly target: string;
  readonly vector_limit: VectorLimit;
  /** A `where` argument built by where.ts. */
  readonly where: string | null;
  readonly sort: SortChoice | null;
  readonly limit: number;
  /** The consistency level of a replicated collection's reads; empty for none. */
  readonly consistency: string;
  /** Hybrid's weight and fusion. */
  readonly hybrid: HybridSettings;
  readonly explain_score: boolean;
  readonly with_vectors: boolean;
}

export function same_query(a: ListQuery, b: ListQuery): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Plain Browse reads the REST listing and pages with its cursor; everything else asks GraphQL with an offset. */
export const is_listing = (query: ListQuery): boolean => query.mode === 'browse' && query.where === null && query.sort === null;

/** The window a refusal names ("... exceeds the configured value for QUERY_MAXIMUM_RESULTS '10000'"), or none. */
export function refused_window(message: string): number | null {
  const found = /query maximum results exceeded:.*QUERY_MAXIMUM_RESULTS '(\d+)'/s.exec(message);
  return found ? Number(found[1]) : null;
}

export function window_note(window: number): string {
  return `The server returns only the first ${window.toLocaleString('en-US')} results of a filtered, sorted or searched list (its QUERY_MAXIMUM_RESULTS): narrow the filter or the search to reach the others.`;
}

/** The Get query of the page of a GraphQL-paged query that starts at `start`; it asks no object past the window. */
export function page_query(query: ListQuery, collection: CollectionDefinition | null, start: number, window: number, known: ReadonlySet<string> | null = null): string {
  const { mode } = query;
  const argument = mode === 'browse' ? undefined : search_argument(mode, mode === 'vector' ? query.text : escape_graphql_text(query.text), query.vector_limit, query.target, query.hybrid);
  return get_query({
    additional: additional_field(query, collection),
    collection: query.collection,
    argument,
    where: query.where,
    sort: query.sort,
    limit: Math.max(0, Math.min(query.limit, window - start)),
    offset: start,
    fields: collection ? search_fields(collection, known) : [],
    tenant: query.tenant,
    consistency: query.consistency,
  });
}

/**
 * The Get query of a plain listing's page after the object `after` (none for the first page): what a listing
 * asks through GraphQL when it must name a consistency level, which the REST listing does not take.
 */
export function cursor_query(query: ListQuery, collection: CollectionDefinition | null, after: string, known: ReadonlySet<string> | null = null): string {
  return get_query({
    additional: additional_field(query, collection),
    collection: query.collection,
    limit: query.limit,
    after,
    fields: collection ? search_fields(collection, known) : [],
    tenant: query.tenant,
    consistency: query.consistency,
  });
}

/** The bound of a semantic search as the form sets it: the certainty for the cosine distance, else the largest distance (none when blank). */
export function vector_limit(state: Pick<QueryForm, 'certainty' | 'max_distance' | 'target_vector'>, collection: CollectionDefinition): VectorLimit | { error: string } {
  if (search_distance(collection, state.target_vector) === 'cosine') return { certainty: state.certainty };
  const text = state.max_distance.trim();
  if (text === '') return null;
  const distance = Number(text);
  return Number.isFinite(distance) ? { distance } : { error: `Max distance: "${text}" is not a number.` };
}

/** "(id)" is the listing's own order; a filtered page asks for it by the object's id, or it would come in the order of storing. */
const by_id = (where: string | null): SortChoice | null => (where !== null ? { property: '_id', order: 'asc' } : null);

/**
 * The query the form describes (Browse when `mode` says so), or why it cannot be sent. A multi-tenant
 * collection's query names the chosen tenant.
 */
export function list_query(state: QueryForm, mode: SearchMode = effective_search_mode(state)): ListQuery | { error: string } {
  const collection = current_collection(state);
  const filter = where_text(state.filter_rows, state.filter_join, collection);
  if ('error' in filter) return filter;
  const vector = mode === 'semantic' && collection ? vector_limit(state, collection) : null;
  if (vector !== null && 'error' in vector) return vector;
  const pasted = mode === 'vector' ? read_vector_text(state.search_text) : null;
  if (pasted !== null && 'error' in pasted) return pasted;
  const searched = mode === 'semantic' || mode === 'hybrid';
  const from_vector = mode === 'similar' || mode === 'vector';
  return {
    collection: collection ? collection_name(collection) : '',
    tenant: state.chosen_tenant,
    mode,
    text: mode === 'browse' ? '' : pasted !== null ? pasted.vector : mode === 'similar' ? state.search_text.trim() : state.search_text,
    target: !collection ? '' : searched ? search_target(collection, state.target_vector) : from_vector ? vector_target(collection, state.target_vector) : '',
    vector_limit: vector,
    where: filter.where,
    sort: mode !== 'browse' ? null : state.sort_property !== '' ? { property: state.sort_property, order: state.sort_order } : by_id(filter.where),
    limit: state.result_limit,
    consistency: state.consistency,
    hybrid: { alpha: state.alpha, fusion: state.fusion },
    explain_score: state.explain_score,
    with_vectors: state.with_vectors,
  };
}
