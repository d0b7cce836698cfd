// The filter builder's rows written as the GraphQL `where` argument. Each value is checked against its
// property's data type and written as a literal of that type, strings escaped, so that no value changes
// the query's structure; a value of the wrong kind gives a message instead of a query.

import { collection_properties } from '../state/derived.ts';
import type { CollectionDefinition } from '../state/state.ts';
import { escape_graphql_text } from './search.ts';

export const FILTER_OPERATORS = [
  'Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'Like', 'ContainsAny', 'ContainsAll', 'IsNull',
] as const;
export type FilterOperator = (typeof FILTER_OPERATORS)[number];
export type FilterJoin = 'And' | 'Or';

export interface FilterRow {
  property: string;
  operator: FilterOperator;
  /** As typed; lists (ContainsAny, ContainsAll) separate their values with commas. */
  value: string;
}

export interface FilterableProperty {
  name: string;
  /** The data type of the property, e.g. "text" or "int[]". */
  data_type: string;
}

/** The value member each base type takes. */
const VALUE_FIELD: Readonly<Record<string, string>> = {
  text: 'valueText',
  uuid: 'valueText',
  int: 'valueInt',
  number: 'valueNumber',
  boolean: 'valueBoolean',
  date: 'valueDate',
};

const base_type = (data_type: string): string => data_type.replace(/\[\]$/, '');

/** Properties a filter can test: the primitive types the database indexes, unless filtering is switched off. */
export function filterable_properties(collection: CollectionDefinition | null): FilterableProperty[] {
  if (!collection) return [];
  return collection_properties(collection).flatMap((property) => {
    const first: unknown = Array.isArray(property.dataType) ? property.dataType[0] : undefined;
    if (typeof property.name !== 'string' || typeof first !== 'string' || !Object.hasOwn(VALUE_FIELD, base_type(first))) return [];
    if (property.indexFilterable === false) return [];
    return [{ name: property.name, data_type: first }];
  });
}

/** Whether the collection keeps the index that IsNull needs. */
export function indexes_null_state(collection: CollectionDefinition | null): boolean {
  const config = collection?.invertedIndexConfig;
  return typeof config === 'object' && config !== null && (config as { indexNullState?: unknown }).indexNullState === true;
}

/** The operators offered for a data type: comparisons for all but booleans, Like for text only. */
export function operators_for(data_type: string, null_state: boolean): FilterOperator[] {
  const base = base_type(data_type);
  return FILTER_OPERATORS.filter((operator) => {
    if (operator === 'Like') return base === 'text';
    if (operator === 'IsNull') return null_state;
    if (operator.startsWith('Greater') || operator.startsWith('Less')) return base !== 'boolean';
    return true;
  });
}

/** Whether a row's value is a choice of true or false rather than typed text. */
export function takes_choice(operator: FilterOperator, data_type: string): boolean {
  return operator === 'IsNull' || (data_type === 'boolean' && !operator.startsWith('Contains'));
}

/** A row's value fitted to its operator and type: a choice starts at true. */
export function fitted_value(row: FilterRow, data_type: string): string {
  return takes_choice(row.operator, data_type) && row.value !== 'true' && row.value !== 'false' ? 'true' : row.value;
}

const RFC3339 = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const DECIMAL = /^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** One value as a GraphQL literal of its base type, or the reason it is not one. */
function literal(base: string, text: string): { literal: string } | { error: string } {
  const value = base === 'text' ? text : text.trim();
  switch (base) {
    case 'text':
      // A GraphQL string holds no line breaks or other control characters but the tab.
      return /[\u0000-\u0008\u000a-\u001f]/.test(value)
        ? { error: 'a text value cannot hold line breaks or control characters.' }
        : { literal: `"${escape_graphql_text(value)}"` };
    case 'uuid':
      return UUID.test(value) ? { literal: `"${value}"` } : { error: `"${value}" is not a UUID.` };
    case 'int':
      return /^-?\d+$/.test(value) && Number.isSafeInteger(Number(value)) ? { literal: String(Number(value)) } : { error: `"${value}" is not a whole number.` };
    case 'number':
      return DECIMAL.test(value) && Number.isFinite(Number(value)) ? { literal: String(Number(value)) } : { error: `"${value}" is not a number.` };
    case 'boolean':
      return value === 'true' || value === 'false' ? { literal: value } : { error: `"${value}" is not true or false.` };
    case 'date':
      return RFC3339.test(value) && !Number.isNaN(Date.parse(value))
        ? { literal: `"${value}"` }
        : { error: `"${value}" is not a date: write it as RFC 3339, e.g. 2024-01-31T00:00:00Z.` };
    default:
      return { error: `Properties of type ${base} cannot be filtered here.` };
  }
}

/** One row as a `where` operand, or the message that refuses it. */
export function condition_text(row: FilterRow, properties: readonly FilterableProperty[], null_state: boolean): { text: string } | { error: string } {
  const property = properties.find((p) => p.name === row.property);
  if (!property) return { error: `Choose a property to filter on.` };
  const named = (message: string) => ({ error: `${property.name}: ${message}` });
  if (!operators_for(property.data_type, null_state).includes(row.operator)) return named(`${row.operator} does not apply to ${property.data_type}.`);
  const path = `path: ["${escape_graphql_text(property.name)}"], operator: ${row.operator}`;
  if (row.operator === 'IsNull') {
    const value = row.value.trim() === '' ? 'true' : row.value.trim();
    const checked = literal('boolean', value);
    return 'error' in checked ? named(checked.error) : { text: `{${path}, valueBoolean: ${checked.literal}}` };
  }
  const base = base_type(property.data_type);
  const field = VALUE_FIELD[base]!;
  if (row.operator === 'ContainsAny' || row.operator === 'ContainsAll') {
    const items = row.value.split(',').map((item) => item.trim());
    if (items.some((item) => item === '')) return named('write the values separated by commas, none of them empty.');
    const literals: string[] = [];
    for (const item of items) {
      const checked = literal(base, item);
      if ('error' in checked) return named(checked.error);
      literals.push(checked.literal);
    }
    return { text: `{${path}, ${field}: [${literals.join(', ')}]}` };
  }
  if (base !== 'text' && row.value.trim() === '') return named('enter a value.');
  const checked = literal(base, row.value);
  return 'error' in checked ? named(checked.error) : { text: `{${path}, ${field}: ${checked.literal}}` };
}

/**
 * The `where` argument of the rows joined by `join`: none without rows, the row itself for one row.
 * The first refused row gives the error instead.
 */
export function where_text(
  rows: readonly FilterRow[],
  join: FilterJoin,
  collection: CollectionDefinition | null,
): { where: string | null } | { error: string } {
  if (rows.length === 0) return { where: null };
  const properties = filterable_properties(collection);
  const null_state = indexes_null_state(collection);
  const operands: string[] = [];
  for (const row of rows) {
    const condition = condition_text(row, properties, null_state);
    if ('error' in condition) return condition;
    operands.push(condition.text);
  }
  if (operands.length === 1) return { where: operands[0]! };
  return { where: `{operator: ${join}, operands: [${operands.join(', ')}]}` };
}
