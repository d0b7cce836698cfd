// Imported rows: the member order of a row, the rows found in a JSON document (plain lists, `objects`
// wrappers and column-oriented datasets), and the pretty JSON text of a row list for the editor.
//
// JavaScript objects enumerate integer-like member names ("0", "2024") first, in numeric order. A row
// whose fields were set in another order (a CSV header such as name,2024) has its order noted here, and
// every reader of a row's members asks `row_names`, which also honours the order the JSON reader noted.

import { member_names, pretty_json } from '../transport/json.ts';

/** One imported row: field name to JSON value, in the order the fields were first set. */
export type ImportRow = Record<string, unknown>;

export const is_plain_object = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const INTEGER_NAME = /^(?:0|[1-9][0-9]*)$/;
/** Integer-like names that JavaScript enumerates first (array indices up to 2^32 - 2). */
export const is_integer_name = (name: string): boolean => INTEGER_NAME.test(name) && Number(name) < 4294967295;

const noted_orders = new WeakMap<object, readonly string[]>();

/** Notes the order in which a row's members were set, when it differs from the enumeration order. */
export function note_row_order(row: object, names: readonly string[]): void {
  const enumerated = Object.keys(row);
  if (enumerated.length === names.length && enumerated.every((name, i) => name === names[i])) return;
  noted_orders.set(row, names);
}

/** A row's member names in the order they were set. */
export function row_names(row: object): string[] {
  const noted = noted_orders.get(row);
  if (!noted) return member_names(row);
  const kept = noted.filter((name) => Object.hasOwn(row, name));
  if (kept.length === Object.keys(row).length) return kept;
  const known = new Set(kept);
  return [...kept, ...Object.keys(row).filter((name) => !known.has(name))];
}

const field_hints = new WeakMap<readonly ImportRow[], readonly string[]>();

/** Notes every field name that rows of a list can hold (a CSV reader's header), so that checks over all rows can be skipped. */
export function note_row_fields(rows: readonly ImportRow[], names: readonly string[]): void {
  field_hints.set(rows, names);
}

/** The field names noted for a list of plain rows, or none. */
export function row_fields(rows: readonly ImportRow[]): readonly string[] | undefined {
  return field_hints.get(rows);
}

/** Builds a row from ordered pairs, noting the order when the enumeration would change it. */
export function make_row(pairs: Iterable<readonly [string, unknown]>): ImportRow {
  const row: ImportRow = {};
  const names: string[] = [];
  let integer_names = false;
  for (const [name, value] of pairs) {
    if (!Object.hasOwn(row, name)) {
      names.push(name);
      if (!integer_names && is_integer_name(name)) integer_names = true;
    }
    set_member(row, name, value);
  }
  if (integer_names) note_row_order(row, names);
  return row;
}

/** Sets a member; "__proto__" becomes an ordinary member instead of changing the prototype. */
export function set_member(row: Record<string, unknown>, name: string, value: unknown): void {
  if (name === '__proto__') Object.defineProperty(row, name, { value, writable: true, enumerable: true, configurable: true });
  else row[name] = value;
}

const DECIMAL = /^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;

/**
 * A text read as a decimal number, white space at both ends ignored and a blank text reading 0; NaN for
 * anything else, also for the forms only a programmer writes (0x1F, 0b1, Infinity) and for a number
 * beyond the range of numbers.
 */
export function read_decimal(text: string): number {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  if (!DECIMAL.test(trimmed)) return Number.NaN;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : Number.NaN;
}

/** Text that reads as a finite number: the whole text, blanks at both ends ignored, the empty text reading 0. */
function numeric_key(key: string): number | null {
  const value = read_decimal(key);
  return Number.isNaN(value) ? null : value;
}

const collator = new Intl.Collator();

/** Orders row keys: numerically when both read as finite numbers, else by locale-aware collation; stable. */
export function sort_row_keys(keys: readonly string[]): string[] {
  const numbers = new Map(keys.map((key) => [key, numeric_key(key)]));
  return [...keys].sort((a, b) => {
    const x = numbers.get(a)!;
    const y = numbers.get(b)!;
    if (x !== null && y !== null) return x - y;
    return collator.compare(a, b);
  });
}

const ALL_DIGITS = /^[0-9]+$/;

/** Hears the column count of a column-oriented dataset before its rows are built; may refuse it by throwing. */
export type ColumnCheck = (columns: number) => void;

/** A dataset of columns keyed by row index (`{"title": {"0": "a", "1": "b"}, "year": {"0": 1}}`); none when it is not one. */
export function rows_from_keyed_columns(object: Record<string, unknown>, check?: ColumnCheck): ImportRow[] | null {
  const columns = member_names(object);
  if (columns.length < 2 || !columns.every((name) => is_plain_object(object[name]))) return null;
  const seen = new Set<string>();
  const keys: string[] = [];
  for (const column of columns) {
    for (const key of member_names(object[column] as object)) {
      if (!seen.has(key)) {
        seen.add(key);
        keys.push(key);
      }
    }
  }
  const sorted = sort_row_keys(keys);
  if (!sorted.some((key) => ALL_DIGITS.test(key))) return null;
  check?.(columns.length);
  return sorted.map((key) =>
    make_row(
      columns.flatMap((column) => {
        const cells = object[column] as Record<string, unknown>;
        const value = Object.hasOwn(cells, key) ? cells[key] : undefined;
        return value === undefined || value === null ? [] : [[column, value] as const];
      }),
    ),
  );
}

/** A dataset of parallel lists (`{"title": ["a", "b"], "year": [1]}`); none when it is not one. */
export function rows_from_column_lists(object: Record<string, unknown>, check?: ColumnCheck): ImportRow[] | null {
  const columns = member_names(object);
  if (columns.length < 2 || !columns.every((name) => Array.isArray(object[name]))) return null;
  const lists = columns.map((name) => object[name] as unknown[]);
  // A loop, not Math.max(...lengths): a spread of many columns overflows the call stack.
  let count = 0;
  for (const list of lists) if (list.length > count) count = list.length;
  if (count === 0) return null;
  check?.(columns.length);
  const rows: ImportRow[] = [];
  for (let i = 0; i < count; i++) {
    rows.push(
      make_row(
        columns.flatMap((column, c) => {
          const value = i < lists[c]!.length ? lists[c]![i] : undefined;
          return value === undefined || value === null ? [] : [[column, value] as const];
        }),
      ),
    );
  }
  return rows;
}

/** The rows found in a parsed JSON document, or none; `check` hears the column count of a column-oriented one. */
export function extract_rows(document: unknown, check?: ColumnCheck): ImportRow[] | null {
  if (Array.isArray(document)) {
    const rows = document.filter(is_plain_object);
    return rows.length > 0 ? rows : null;
  }
  if (!is_plain_object(document)) return null;
  if (Array.isArray(document.objects)) {
    const rows = document.objects.filter(is_plain_object);
    return rows.length > 0 ? rows : null;
  }
  return rows_from_keyed_columns(document, check) ?? rows_from_column_lists(document, check);
}

/** A wrapped row (`class` a text, `properties` a plain object) has its fields in `properties`; any other row is its own field map. */
export function row_properties(row: ImportRow): Record<string, unknown> {
  return typeof row.class === 'string' && is_plain_object(row.properties) ? row.properties : row;
}

/** The text of a value nested at `depth` levels (two spaces each) inside the editor text. */
function nested_json(value: unknown, depth: number): string {
  const text = pretty_json(value);
  return text.includes('\n') ? text.replaceAll('\n', '\n' + '  '.repeat(depth)) : text;
}

/** One row as an element of a top-level list: indented one level, members in the order they were set. */
function row_element_json(row: ImportRow): string {
  const names = row_names(row).filter((name) => row[name] !== undefined && typeof row[name] !== 'function');
  if (names.length === 0) return '  {}';
  return `  {\n${names.map((name) => `    ${JSON.stringify(name)}: ${nested_json(row[name], 2)}`).join(',\n')}\n  }`;
}

/** The elements of a row list as pretty JSON, without the brackets: each row indented one level, separated by ",\n". */
export function rows_body_json(rows: readonly ImportRow[]): string {
  if (rows.length === 0) return '';
  if (!rows.some((row) => noted_orders.has(row))) {
    // The shared writer gives the list "[\n  {...},\n  {...}\n]"; the body is what lies between the brackets.
    const text = pretty_json(rows);
    return text.slice(2, -2);
  }
  return rows.map(row_element_json).join(',\n');
}

/** Rows written per step of `write_rows_json`. */
const WRITE_CHUNK = 4000;

/**
 * Writes the pretty JSON of a row list part by part (each part a run of rows, written as soon as it is
 * known). The text equals `pretty_json` of all the rows, with rows in the member order they were set.
 * Adding fails once the text would grow beyond `max_length` characters.
 */
export class RowsJsonWriter {
  private readonly parts: string[] = ['[\n'];
  private length = 2;
  private empty = true;

  constructor(private readonly max_length = Number.POSITIVE_INFINITY) {}

  add(rows: readonly ImportRow[]): void {
    if (rows.length === 0) return;
    const part = rows_body_json(rows);
    if (!this.empty) {
      this.parts.push(',\n');
      this.length += 2;
    }
    this.empty = false;
    // The text ends with "\n]".
    if (this.length + part.length + 2 > this.max_length) throw new Error(TOO_LONG_MESSAGE);
    this.parts.push(part);
    this.length += part.length;
  }

  finish(): string {
    if (this.empty) return '[]';
    this.parts.push('\n]');
    // One join builds the whole text at once, without intermediate copies.
    return this.parts.join('');
  }
}

/**
 * The pretty JSON of a row list, written in steps: `pause` runs between steps (to let the page draw and
 * handle input) and hears the share written so far. Fails when the text would grow beyond `max_length`.
 */
export async function write_rows_json(
  rows: readonly ImportRow[],
  pause: (fraction: number) => Promise<void> = async () => undefined,
  max_length = Number.POSITIVE_INFINITY,
): Promise<string> {
  const writer = new RowsJsonWriter(max_length);
  for (let start = 0; start < rows.length; start += WRITE_CHUNK) {
    writer.add(rows.slice(start, start + WRITE_CHUNK));
    await pause(Math.min(1, (start + WRITE_CHUNK) / rows.length));
  }
  return writer.finish();
}

export const TOO_LONG_MESSAGE = 'The imported rows are too large to show in the editor. Split the source into smaller files.';

/** The pretty JSON of one row (object mode shows only the first row). */
export function row_json(row: ImportRow): string {
  const element = row_element_json(row);
  // Remove the one level of indentation that a list element has.
  return element.replaceAll('\n  ', '\n').slice(2);
}
