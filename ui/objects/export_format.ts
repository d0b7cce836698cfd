// Objects as rows: the identifier and the properties of an object from the listing or from a search,
// and those rows written as JSON Lines or as CSV (RFC 4180: a header row of the column names, fields
// with a comma, quote or line break quoted, quotes doubled, lines ended by CRLF). A CSV file begins with a
// UTF-8 byte order mark, without which spreadsheets on Windows read non-ASCII text wrongly; written for
// spreadsheets, its text cells that a spreadsheet would run as a formula are neutralised. JSON Lines is
// always written exactly: each line is one object as the object listing gives it (class, id, properties,
// vector or named vectors, tenant, timestamps), so that a file can be imported again as it is.

import { compact_json } from '../transport/json.ts';
import { collection_properties, type CollectionDefinition, type JsonValue, type ObjectRecord } from '../database/records.ts';

export type ExportFormat = 'jsonl' | 'csv';

export interface ObjectRow {
  id: string;
  /** The tenant of an object of a multi-tenant collection, in an export of all its tenants. */
  tenant?: string;
  properties: { [key: string]: JsonValue };
}

export interface FormatOptions {
  /** The property columns of a CSV file, in order; by default those of the rows. */
  columns?: readonly string[];
  /** Neutralise CSV text cells that a spreadsheet would run as a formula. */
  spreadsheets?: boolean;
}

/** The byte order mark at the start of a CSV file. */
export const CSV_BOM = '\uFEFF';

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

/**
 * A text cell as a spreadsheet should show it: one beginning with "=", "+", "-" or "@" (or a tab or carriage
 * return, which some spreadsheets skip before such a sign) would be run as a formula, and is written after
 * a single quote, which spreadsheets take as "this is text". Numbers and other values are never guarded.
 */
export function spreadsheet_text(text: string): string {
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}

/** A value as a CSV cell: guarded for spreadsheets when it is text and `spreadsheets` is set. */
function csv_cell(value: JsonValue | undefined, spreadsheets: boolean): string {
  return spreadsheets && typeof value === 'string' ? spreadsheet_text(value) : cell_text(value);
}

/** The header line: "id", "tenant" when the rows carry one, and the property columns. */
export function csv_header(columns: readonly string[], tenants = false): string {
  return csv_line(['id', ...(tenants ? ['tenant'] : []), ...columns]);
}

export function csv_row(row: ObjectRow, columns: readonly string[], { tenants = false, spreadsheets = false } = {}): string {
  const tenant = tenants ? [csv_cell(row.tenant ?? '', spreadsheets)] : [];
  return csv_line([row.id, ...tenant, ...columns.map((name) => csv_cell(row.properties[name], spreadsheets))]);
}

/**
 * An object as a line of a JSON Lines file: a listed object exactly as the server gave it, with its tenant
 * when the server left that out; a search result in the listing's shape (class, id, properties).
 */
export function export_object(object: ObjectRecord, collection: string, tenant = ''): ObjectRecord {
  const listed = is_record(object.properties) || (typeof object.id === 'string' && !is_record(object._additional));
  const shaped = listed ? object : { class: collection, id: object_row(object).id, properties: object_row(object).properties };
  return tenant === '' || shaped.tenant !== undefined ? shaped : { ...shaped, tenant };
}

/** One object as one compact line. */
export function jsonl_line(object: ObjectRecord): string {
  return compact_json(object) + '\n';
}

/** Objects as a CSV file: the header of the columns ("tenant" when the rows carry one), and a line per object. */
export function format_csv(rows: readonly ObjectRow[], { columns = property_columns(rows), spreadsheets = false }: FormatOptions = {}): string {
  const tenants = rows.some((row) => row.tenant !== undefined);
  return CSV_BOM + csv_header(columns, tenants) + rows.map((row) => csv_row(row, columns, { tenants, spreadsheets })).join('');
}
