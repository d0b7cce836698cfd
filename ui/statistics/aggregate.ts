// The Aggregate query of a collection's statistics and its reply read into figures per property: counts
// for every property the database aggregates, and by type the range, mean, median and mode of numbers,
// the range, median and mode of dates, the true/false shares of booleans and the most frequent texts.

import { escape_graphql_text, tenant_field } from '../database/queries.ts';
import { collection_properties, type CollectionDefinition, type JsonValue } from '../database/records.ts';
import { unexpected } from '../database/replies.ts';
import { first_data_type } from '../schema/values.ts';

export type StatKind = 'text' | 'number' | 'boolean' | 'date';

export interface StatProperty {
  name: string;
  kind: StatKind;
}

/** How many of the most frequent values a text property shows. */
export const TOP_OCCURRENCES = 5;
/** How many groups a grouped query answers at most. */
export const GROUP_LIMIT = 50;

const KINDS: Readonly<Record<string, StatKind>> = {
  text: 'text',
  'text[]': 'text',
  int: 'number',
  'int[]': 'number',
  number: 'number',
  'number[]': 'number',
  boolean: 'boolean',
  'boolean[]': 'boolean',
  date: 'date',
  'date[]': 'date',
};

/** The properties whose values the database aggregates, in schema order (references, objects, geo, phone, uuid and blobs are not). */
export function stat_properties(collection: CollectionDefinition): StatProperty[] {
  return collection_properties(collection).flatMap((p) => {
    const kind = Object.hasOwn(KINDS, first_data_type(p)) ? KINDS[first_data_type(p)] : undefined;
    return typeof p.name === 'string' && p.name !== '' && kind !== undefined ? [{ name: p.name, kind }] : [];
  });
}

/** The properties a query can group by: single values of the aggregated types. */
export const group_properties = (collection: CollectionDefinition): string[] =>
  collection_properties(collection).flatMap((p) => (typeof p.name === 'string' && Object.hasOwn(KINDS, first_data_type(p)) && !first_data_type(p).endsWith('[]') ? [p.name] : []));

const FIELDS: Readonly<Record<StatKind, string>> = {
  text: `count topOccurrences(limit: ${TOP_OCCURRENCES}) { value occurs }`,
  number: 'count minimum maximum mean median mode',
  boolean: 'count totalTrue totalFalse percentageTrue percentageFalse',
  date: 'count minimum maximum median mode',
};

export interface StatsQuery {
  collection: string;
  tenant: string;
  /** A `where` argument built by the Objects view's filter; none for all objects. */
  where: string | null;
  /** The property the objects are grouped by; empty for one group of all. */
  group_by: string;
  properties: readonly StatProperty[];
}

export function stats_query(query: StatsQuery): string {
  const args = [
    ...(query.tenant === '' ? [] : [tenant_field(query.tenant)]),
    ...(query.where ? [`where: ${query.where}`] : []),
    ...(query.group_by === '' ? [] : [`groupBy: ["${escape_graphql_text(query.group_by)}"]`, `limit: ${GROUP_LIMIT}`]),
  ];
  const fields = [
    ...(query.group_by === '' ? [] : ['groupedBy { value }']),
    'meta { count }',
    ...query.properties.map((p) => `${p.name} { ${FIELDS[p.kind]} }`),
  ];
  return `{ Aggregate { ${query.collection}${args.length > 0 ? `(${args.join(', ')})` : ''} { ${fields.join(' ')} } } }`;
}

export interface PropertyStats {
  name: string;
  kind: StatKind;
  count: number | null;
  /** Numbers and dates (dates as the server writes them). */
  minimum?: number | string | null;
  maximum?: number | string | null;
  mean?: number | null;
  median?: number | string | null;
  mode?: number | string | null;
  /** Texts: the most frequent values, most frequent first. */
  top?: { value: string; occurs: number }[];
  /** Booleans. */
  total_true?: number | null;
  total_false?: number | null;
  percentage_true?: number | null;
  percentage_false?: number | null;
}

export interface StatsGroup {
  /** The value of the grouping property; none for the one group of an ungrouped query. */
  value: string | null;
  count: number;
  properties: PropertyStats[];
}

const is_record = (value: unknown): value is { [key: string]: JsonValue } => typeof value === 'object' && value !== null && !Array.isArray(value);
const number_or_null = (value: JsonValue | undefined): number | null => (typeof value === 'number' ? value : null);
const value_or_null = (value: JsonValue | undefined): number | string | null => (typeof value === 'number' || typeof value === 'string' ? value : null);

function read_property(record: { [key: string]: JsonValue }, property: StatProperty): PropertyStats {
  const entry = record[property.name];
  const figures = is_record(entry) ? entry : {};
  const stats: PropertyStats = { name: property.name, kind: property.kind, count: number_or_null(figures.count) };
  switch (property.kind) {
    case 'text': {
      const list = Array.isArray(figures.topOccurrences) ? figures.topOccurrences : [];
      stats.top = list.filter(is_record).map((o) => ({ value: typeof o.value === 'string' ? o.value : String(o.value), occurs: typeof o.occurs === 'number' ? o.occurs : 0 }));
      break;
    }
    case 'boolean':
      stats.total_true = number_or_null(figures.totalTrue);
      stats.total_false = number_or_null(figures.totalFalse);
      stats.percentage_true = number_or_null(figures.percentageTrue);
      stats.percentage_false = number_or_null(figures.percentageFalse);
      break;
    default:
      stats.minimum = value_or_null(figures.minimum);
      stats.maximum = value_or_null(figures.maximum);
      stats.median = value_or_null(figures.median);
      stats.mode = value_or_null(figures.mode);
      if (property.kind === 'number') stats.mean = number_or_null(figures.mean);
  }
  return stats;
}

/** The groups at data.Aggregate.{collection}: one without grouping, one per value with it (largest first, as the server orders them). */
export function read_stats(document: { [key: string]: JsonValue }, query: StatsQuery): StatsGroup[] {
  if (document.errors !== undefined && document.errors !== null) throw new Error(JSON.stringify(document.errors));
  const data = document.data;
  const aggregate = is_record(data) ? data.Aggregate : undefined;
  const list = is_record(aggregate) ? aggregate[query.collection] : undefined;
  if (!Array.isArray(list)) throw unexpected(`the GraphQL "data.Aggregate.${query.collection}" is not a list`);
  return list.filter(is_record).map((record) => {
    const grouped = record.groupedBy;
    const value = is_record(grouped) && grouped.value !== undefined && grouped.value !== null ? String(grouped.value) : null;
    const meta = record.meta;
    return { value, count: is_record(meta) && typeof meta.count === 'number' ? meta.count : 0, properties: query.properties.map((p) => read_property(record, p)) };
  });
}
