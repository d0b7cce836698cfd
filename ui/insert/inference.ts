// Inferring a collection from imported rows, without any request: the fields the rows have, safe property
// names for them, the rows rewritten under those names, and the property types their values suggest.

import { collection_name, collection_properties, type CollectionDefinition } from '../database/records.ts';
import { is_plain_object, row_fields, row_names, row_properties, set_member, type ImportRow } from './rows.ts';
import { source_display_name } from './sources.ts';

/** A pause between steps of a long computation, hearing the share done (0 to 1). */
export type Pause = (fraction: number) => Promise<void>;
export const no_pause: Pause = async () => undefined;

/** Rows examined to discover the fields. */
export const DISCOVER_ROWS = 50;
/** Rows examined to infer the property types. */
const INFER_ROWS = 100;
/** Every decision of `reconcile_import` depends on this many first rows at most. */
export const RECONCILE_ROWS = Math.max(DISCOVER_ROWS, INFER_ROWS);
/** Imported field name to safe property name, in discovery order. */
export type FieldNameMap = Map<string, string>;

/** The most fields (columns) an import may have. */
export const MAX_IMPORT_FIELDS = 10000;
export const too_many_fields = (count: number): Error => new Error(`The import has ${count} fields; at most ${MAX_IMPORT_FIELDS} are supported.`);

/** The collection name derived from a source label. */
export function import_collection_name(label: string): string {
  const display = source_display_name(label);
  const cut = display.split(/[?#]/, 1)[0]!;
  const segments = cut.split('/').filter((segment) => segment !== '');
  let base = segments.length > 0 ? segments[segments.length - 1]! : display;
  base = base.replace(/\.[A-Za-z0-9]+$/, '');
  const runs = base.match(/[A-Za-z0-9]+/g) ?? [];
  const name = runs.map((run) => run[0]!.toUpperCase() + run.slice(1)).join('');
  if (name === '') return 'ImportedCollection';
  return /^[A-Za-z]/.test(name) ? name : `Imported${name}`;
}

/** The name, or the name followed by 2, 3, ..., that no loaded collection has (letter case ignored). */
export function unique_collection_name(name: string, loaded: readonly CollectionDefinition[]): string {
  const taken = new Set(loaded.map((c) => collection_name(c).toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let n = 2; ; n++) {
    const candidate = `${name}${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

/** The field names of the first 50 rows, each once, in first-seen order; the empty name and names beginning with "_" are left out. */
export function discover_fields(rows: readonly ImportRow[]): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const row of rows.slice(0, DISCOVER_ROWS)) {
    for (const name of row_names(row_properties(row))) {
      if (name === '' || name.startsWith('_') || seen.has(name)) continue;
      seen.add(name);
      names.push(name);
    }
  }
  return names;
}

/**
 * A name as the server stores it for a property: with its first letter in lower case. The server does
 * this to the names of a new collection's properties and to the property names of every object it stores.
 */
export function stored_property_name(name: string): string {
  return name.replace(/^[A-Z]/, (first) => first.toLowerCase());
}

/** A name usable as a property name, as the server will store it: ASCII letters, digits and "_", beginning with a letter, never "id". */
export function safe_field_name(name: string): string {
  let safe = name.trim().replace(/[^A-Za-z0-9_]/g, '_').replace(/^_+/, '');
  if (safe === '') safe = 'field_value';
  else if (!/^[A-Za-z]/.test(safe)) safe = `field_${safe}`;
  return safe.toLowerCase() === 'id' ? 'source_id' : stored_property_name(safe);
}

/** Each discovered field to a safe name that no earlier field got (letter case ignored). */
export function field_name_map(rows: readonly ImportRow[]): FieldNameMap {
  const map: FieldNameMap = new Map();
  const given = new Set<string>();
  for (const name of discover_fields(rows)) {
    const base = safe_field_name(name);
    let candidate = base;
    for (let counter = 2; given.has(candidate.toLowerCase()); counter++) candidate = `${base}_${counter}`;
    given.add(candidate.toLowerCase());
    map.set(name, candidate);
  }
  return map;
}

/** The entries of the map whose safe name differs from the imported one. */
export function rename_pairs(map: FieldNameMap): [string, string][] {
  return [...map].filter(([from, to]) => from !== to);
}

/** The rows with their fields under the mapped names; fields without an entry are dropped. */
export function rename_rows(rows: readonly ImportRow[], map: FieldNameMap): ImportRow[] {
  return rows.map((row) => {
    const fields = row_properties(row);
    const renamed: ImportRow = {};
    for (const name of row_names(fields)) {
      const safe = map.get(name);
      if (safe !== undefined) set_member(renamed, safe, fields[name]);
    }
    if (fields === row) return renamed;
    const copy: ImportRow = {};
    for (const name of row_names(row)) set_member(copy, name, name === 'properties' ? renamed : row[name]);
    return copy;
  });
}

/** Whether a row is wrapped (`class` a text, `properties` a plain object) and names another class than the one given. */
const names_other_class = (row: ImportRow, name: string): boolean =>
  typeof row.class === 'string' && row.class !== name && is_plain_object(row.properties);

/**
 * The rows with every wrapped row naming the given collection: the rows go where the import chose,
 * whatever class they named. The same list when no row needs it.
 */
export function rows_for_collection(rows: ImportRow[], name: string): ImportRow[] {
  if (!rows.some((row) => names_other_class(row, name))) return rows;
  return rows.map((row) => {
    if (!names_other_class(row, name)) return row;
    const copy: ImportRow = {};
    for (const member of row_names(row)) set_member(copy, member, member === 'class' ? name : row[member]);
    return copy;
  });
}

/** Rows read after the reconciled ones, rewritten as the outcome's rows were. */
export function rename_following_rows(rows: ImportRow[], rename: FieldNameMap | null): ImportRow[] {
  if (rename === null) return rows;
  // Rows of a CSV reader hold only header fields: when the map keeps them all as they are, so does the rewrite.
  if (rename_pairs(rename).length === 0 && row_fields(rows)?.every((name) => rename.has(name))) return rows;
  return rename_rows(rows, rename);
}

/** Rows renamed per step of `rename_rows_in_steps`. */
const RENAME_CHUNK = 5000;

/** `rename_rows` in steps, with `pause` between them, for large imports. */
export async function rename_rows_in_steps(rows: readonly ImportRow[], map: FieldNameMap, pause: Pause = no_pause): Promise<ImportRow[]> {
  if (rows.length <= RENAME_CHUNK) return rename_rows(rows, map);
  // With no name to change, a plain row whose every field is in the map is its own rewrite and is kept.
  const keeps = rename_pairs(map).length === 0;
  // Rows of a CSV reader hold only header fields: when the map has them all, every row is kept.
  if (keeps && row_fields(rows)?.every((name) => map.has(name))) return rows.slice();
  const renamed: ImportRow[] = [];
  for (let start = 0; start < rows.length; start += RENAME_CHUNK) {
    for (const row of rows.slice(start, start + RENAME_CHUNK)) {
      renamed.push(keeps && row_properties(row) === row && Object.keys(row).every((name) => map.has(name)) ? row : rename_rows([row], map)[0]!);
    }
    await pause(Math.min(1, (start + RENAME_CHUNK) / rows.length));
  }
  return renamed;
}

/**
 * Whether the collection has a property for every name, compared as the server stores names (so "Title"
 * is the property "title"), and no two names would be stored as the same property; false for no names.
 */
export function collection_has_fields(collection: CollectionDefinition, names: readonly string[]): boolean {
  if (names.length === 0) return false;
  const properties = new Set(collection_properties(collection).flatMap((p) => (typeof p.name === 'string' ? [stored_property_name(p.name)] : [])));
  const stored = new Set<string>();
  for (const name of names) {
    const as_stored = stored_property_name(name);
    if (!properties.has(as_stored) || stored.has(as_stored)) return false;
    stored.add(as_stored);
  }
  return true;
}

export function collection_fits_rows(collection: CollectionDefinition, rows: readonly ImportRow[]): boolean {
  return collection_has_fields(collection, discover_fields(rows));
}

const is_present = (value: unknown): boolean => value !== null && value !== undefined;

/** The type of a field's values: "text", "boolean", "int", "number" or "object". */
export function infer_value_type(values: readonly unknown[]): string {
  const present = values.filter(is_present);
  if (present.length === 0) return 'text';
  if (present.every((v) => typeof v === 'boolean')) return 'boolean';
  if (present.every((v) => typeof v === 'number' && Number.isFinite(v))) {
    return present.every((v) => Number.isInteger(v)) ? 'int' : 'number';
  }
  if (present.every(is_plain_object)) return 'object';
  return 'text';
}

/** The `dataType` of a field from its values. */
export function infer_data_type(values: readonly unknown[]): string[] {
  const present = values.filter(is_present);
  if (present.length === 0) return ['text'];
  if (present.every(Array.isArray)) {
    const type = infer_value_type((present as unknown[][]).flat());
    return [type === 'object' ? 'object[]' : `${type}[]`];
  }
  return [infer_value_type(present)];
}

export interface InferredProperty {
  name: string;
  dataType: string[];
  indexFilterable: true;
  indexSearchable?: true;
  indexRangeFilters?: true;
}

/** Property definitions inferred from the first 100 rows. */
export function infer_properties(rows: readonly ImportRow[]): InferredProperty[] {
  const values = new Map<string, unknown[]>();
  for (const row of rows.slice(0, INFER_ROWS)) {
    const fields = row_properties(row);
    for (const name of row_names(fields)) {
      if (name === '' || name.startsWith('_') || fields[name] === undefined) continue;
      let list = values.get(name);
      if (!list) values.set(name, (list = []));
      list.push(fields[name]);
    }
  }
  return [...values].map(([name, list]) => {
    const dataType = infer_data_type(list);
    const property: InferredProperty = { name, dataType, indexFilterable: true };
    if (dataType[0] === 'text' || dataType[0] === 'text[]') property.indexSearchable = true;
    else if (dataType[0] === 'int' || dataType[0] === 'number') property.indexRangeFilters = true;
    return property;
  });
}
