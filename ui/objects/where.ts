// The filter builder's rows written as the GraphQL `where` argument. Each value is checked against its
// property's data type and written as a literal of that type, strings escaped, so that no value changes
// the query's structure; a value of the wrong kind gives a message instead of a query.

import { collection_properties, type CollectionDefinition } from '../database/records.ts';
import { escape_graphql_text } from '../database/queries.ts';
import { first_data_type } from '../schema/values.ts';

export const FILTER_OPERATORS = [
  'Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'Like', 'ContainsAny', 'ContainsAll', 'IsNull',
] as const;
export type FilterOperator = (typeof FILTER_OPERATORS)[number];
export type FilterJoin = 'And' | 'Or';

export interface FilterRow {
  property: string;
  operator: FilterOperator;
  /** As typed; lists (ContainsAny, ContainsAll) separate their values with commas (see `list_values`). */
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
    const first = first_data_type(property);
    if (typeof property.name !== 'string' || !Object.hasOwn(VALUE_FIELD, base_type(first))) return [];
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

const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-](\d{2}):(\d{2}))$/;
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const DECIMAL = /^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
// The database stores int properties as 64-bit integers and reads the literal's digits as they are.
const INT_MIN = -(2n ** 63n);
const INT_MAX = 2n ** 63n - 1n;
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** The days of a month (1 to 12) of the proleptic Gregorian calendar: day 0 of the next month is its last. */
const days_in_month = (year: number, month: number): number => {
  const last = new Date(0);
  last.setUTCFullYear(year, month, 0);
  return last.getUTCDate();
};

/** Why a text is not a date the database reads (RFC 3339 with a real day and time), or none. */
function date_problem(value: string): string | null {
  const match = RFC3339.exec(value);
  if (!match) return `"${value}" is not a date: write it as RFC 3339, e.g. 2024-01-31T00:00:00Z.`;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  if (month < 1 || month > 12) return `"${value}" is not a date: there is no month ${match[2]}.`;
  const days = days_in_month(year, month);
  if (day < 1 || day > days) return `"${value}" is not a date: ${MONTHS[month - 1]} ${match[1]} has ${days} days.`;
  if (hour > 23 || minute > 59 || second > 59) return `"${value}" is not a date: the time of day must be 00:00:00 to 23:59:59.`;
  if (match[9] !== undefined && (Number(match[9]) > 23 || Number(match[10]) > 59)) return `"${value}" is not a date: the offset from UTC must be at most 23:59.`;
  return null;
}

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
    case 'int': {
      if (!/^-?\d+$/.test(value)) return { error: `"${value}" is not a whole number.` };
      // Written from its digits, not through a double, so that values beyond 2^53 stay exact.
      const whole = BigInt(value);
      return whole >= INT_MIN && whole <= INT_MAX
        ? { literal: whole.toString() }
        : { error: `"${value}" is outside the range of an int property (${INT_MIN} to ${INT_MAX}).` };
    }
    case 'number':
      return DECIMAL.test(value) && Number.isFinite(Number(value)) ? { literal: String(Number(value)) } : { error: `"${value}" is not a number.` };
    case 'boolean':
      return value === 'true' || value === 'false' ? { literal: value } : { error: `"${value}" is not true or false.` };
    case 'date': {
      const problem = date_problem(value);
      return problem === null ? { literal: `"${value}"` } : { error: problem };
    }
    default:
      return { error: `Properties of type ${base} cannot be filtered here.` };
  }
}

/** How a list is written, for its field's hint. */
export const LIST_HINT = 'Values separated by commas; a value that holds a comma goes in double quotes.';

/**
 * The values of a list (ContainsAny, ContainsAll), separated by commas. A value that holds a comma is
 * written in double quotes, a double quote inside it doubled (as in CSV); blanks around a value are
 * dropped, those inside quotes kept.
 */
export function list_values(text: string): { values: string[] } | { error: string } {
  const values: string[] = [];
  let at = 0;
  for (;;) {
    while (text[at] === ' ' || text[at] === '\t') at++;
    let value: string;
    if (text[at] === '"') {
      value = '';
      at++;
      for (;;) {
        const end = text.indexOf('"', at);
        if (end < 0) return { error: 'a value in double quotes has no closing quote.' };
        value += text.slice(at, end);
        at = end + 1;
        if (text[at] !== '"') break;
        value += '"';
        at++;
      }
      while (text[at] === ' ' || text[at] === '\t') at++;
      if (at < text.length && text[at] !== ',') return { error: 'a value in double quotes must be followed by a comma or the end.' };
    } else {
      const end = text.indexOf(',', at);
      value = text.slice(at, end < 0 ? text.length : end).trim();
      at = end < 0 ? text.length : end;
      if (value === '') return { error: 'write the values separated by commas, none of them empty (a value that holds a comma goes in double quotes).' };
    }
    values.push(value);
    if (at >= text.length) return { values };
    at++; // the comma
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
    const items = list_values(row.value);
    if ('error' in items) return named(items.error);
    const literals: string[] = [];
    for (const item of items.values) {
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
