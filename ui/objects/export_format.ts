// Objects as rows: the identifier and the properties of an object from the listing or from a search,
// and those rows written as JSON Lines or as CSV (RFC 4180: a header row of the column names, fields
// with a comma, quote or line break quoted, quotes doubled, lines ended by CRLF).

import { collection_properties } from '../state/derived.ts';
import { compact_json } from '../state/json.ts';
import type { CollectionDefinition, JsonValue, ObjectRecord } from '../state/state.ts';

export type ExportFormat = 'jsonl' | 'csv';

export interface ObjectRow {
  id: string;
  properties: { [key: string]: JsonValue };
}

const is_record = (value: unknown): value is { [key: string]: JsonValue } =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The identifier and properties of an object: a listed object has them as `id` and `properties`; a
 * search result has its properties at the top and its identifier in `_additional`.
 */
export function object_row(object: ObjectRecord): ObjectRow {
  if (is_record(object.properties) || (typeof object.id === 'string' && !is_record(object._additional))) {
    return { id: typeof object.id === 'string' ? object.id : '', properties: is_record(object.properties) ? object.properties : {} };
  }
  const { _additional, ...properties } = object;
  const id = is_record(_additional) && typeof _additional.id === 'string' ? _additional.id : '';
  return { id, properties };
}

/** The property names of a collection in schema order. */
export function collection_columns(collection: CollectionDefinition | null): string[] {
  return collection ? collection_properties(collection).flatMap((p) => (typeof p.name === 'string' ? [p.name] : [])) : [];
}

/** The property names of the rows in the order they first appear. */
export function property_columns(rows: readonly ObjectRow[]): string[] {
  const names = new Set<string>();
  for (const row of rows) for (const name of Object.keys(row.properties)) names.add(name);
  return [...names];
}

/** A value as one cell: text as it is, nested values as compact JSON, nothing for a missing value. */
export function cell_text(value: JsonValue | undefined): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return compact_json(value);
  return String(value);
}

export function csv_field(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function csv_line(fields: readonly string[]): string {
  return fields.map(csv_field).join(',') + '\r\n';
}

/** The header line: "id" and the property columns. */
export function csv_header(columns: readonly string[]): string {
  return csv_line(['id', ...columns]);
}

export function csv_row(row: ObjectRow, columns: readonly string[]): string {
  return csv_line([row.id, ...columns.map((name) => cell_text(row.properties[name]))]);
}

/** One object per line: its identifier and its properties. */
export function jsonl_row(row: ObjectRow): string {
  return compact_json({ id: row.id, properties: row.properties }) + '\n';
}

/** A whole result in one format. */
export function format_rows(rows: readonly ObjectRow[], format: ExportFormat, columns: readonly string[] = property_columns(rows)): string {
  if (format === 'jsonl') return rows.map(jsonl_row).join('');
  return csv_header(columns) + rows.map((row) => csv_row(row, columns)).join('');
}
