// CSV: recognising a CSV source, and reading comma-separated values with double-quote quoting into
// rows typed by the current collection's properties. The reader can stop after any line and go on later,
// so that a large text is read in steps between which the page stays responsive.

import { collection_properties, type CollectionDefinition } from '../database/records.ts';
import { stored_property_name } from './inference.ts';
import { is_integer_name, note_row_fields, note_row_order, read_decimal, set_member, type ImportRow } from './rows.ts';
import { property_type } from './templates.ts';

/** Whether an import source is read as CSV: by its name, its content type, or text that does not start like JSON. */
export function is_csv_source(label: string, content_type: string, text: string): boolean {
  if (label.toLowerCase().endsWith('.csv')) return true;
  if (content_type.toLowerCase().includes('text/csv')) return true;
  const first = text.trimStart()[0];
  return first !== '{' && first !== '[';
}

type Convert = (cell: string) => unknown;

const KEPT_AS_TEXT = Symbol('kept as text');

/**
 * The integer at the start of a cell (4.7 gives 4, 12abc gives 12), NaN without one. An integer beyond
 * 2^53 would change as a number, so its cell stays text (`KEPT_AS_TEXT` tells the reader).
 */
const to_int: Convert = (cell) => {
  const value = Number.parseInt(cell, 10);
  return Number.isNaN(value) || Number.isSafeInteger(value) ? value : KEPT_AS_TEXT;
};
const to_number: Convert = read_decimal;
const to_boolean: Convert = (cell) => cell.toLowerCase() === 'true';
const to_list: Convert = (cell) => cell.split('|').map((piece) => piece.trim());

/** The conversion of a cell for a property type; none for text (the cell stays as it is). */
function converter(type: string): Convert | null {
  if (type === 'int') return to_int;
  if (type === 'number') return to_number;
  if (type === 'boolean') return to_boolean;
  if (type.endsWith('[]')) return to_list;
  return null;
}

/**
 * The property types of a collection by name as the server stores it (a column "Year" is typed by the
 * property "year"); the last of several properties of one name counts.
 */
function property_types(collection: CollectionDefinition | null | undefined): Map<string, string> {
  const types = new Map<string, string>();
  if (!collection) return types;
  for (const property of collection_properties(collection)) {
    if (typeof property.name === 'string') types.set(stored_property_name(property.name), property_type(property));
  }
  return types;
}

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

/** What the reader reports after a step. */
export interface CsvStep {
  done: boolean;
  /** Characters of the text read so far. */
  position: number;
}

/**
 * Reads a CSV text into rows. `step(budget)` reads at least one line (when any is left) and stops at the
 * first line end after `budget` characters; `rows` holds the finished data rows (`take_rows` hands them
 * over). The first finished line is the header; `on_header` may refuse it by throwing.
 */
export class CsvReader {
  /** The rows finished since the reading began, or since the last `take_rows`. */
  rows: ImportRow[] = [];
  /** The int columns in which a cell stayed text because its integer is beyond 2^53. */
  readonly large_integer_columns = new Set<string>();
  private at = 0;
  private header: string[] | null = null;
  private converters: (Convert | null)[] = [];
  /** Header order of first appearance, when integer-like names make the enumeration order differ. */
  private ordered_names: string[] | null = null;
  // The current line: the header cells collected, or the row being filled.
  private header_cells: string[] = [];
  private row: ImportRow = {};
  private cells_in_row = 0;
  private finished = false;
  /** The header's column count (0 until the header is read). */
  private width = 0;
  /** Whether a plain assignment stores every header name as an ordinary member (no "__proto__"). */
  private plain_names = true;

  constructor(
    private readonly text: string,
    collection?: CollectionDefinition | null,
    private readonly on_header?: (names: readonly string[]) => void,
  ) {
    this.types = property_types(collection);
  }

  private readonly types: Map<string, string>;

  get position(): number {
    return this.at;
  }

  /** Hands over the rows finished so far; later rows go to a new list. */
  take_rows(): ImportRow[] {
    const taken = this.rows;
    this.rows = [];
    if (this.header !== null) note_row_fields(this.rows, this.header);
    return taken;
  }

  /** Ends a cell: the header collects names, a data row stores non-empty cells under their header name. */
  private cell(value: string): void {
    const column = this.cells_in_row++;
    const header = this.header;
    if (header === null) {
      this.header_cells.push(value);
      return;
    }
    if (column >= this.width || value === '') return;
    const convert = this.converters[column];
    let stored = convert === null ? value : convert!(value);
    if (stored === KEPT_AS_TEXT) {
      stored = value;
      this.large_integer_columns.add(header[column]!);
    }
    if (this.plain_names) this.row[header[column]!] = stored;
    else set_member(this.row, header[column]!, stored);
  }

  /** Ends a line: the first finished line is the header, every later one a row. */
  private line(): void {
    if (this.header === null) {
      const names = this.header_cells.map((cell) => cell.trim());
      this.on_header?.(names);
      this.header = names;
      this.width = names.length;
      this.plain_names = !names.includes('__proto__');
      note_row_fields(this.rows, names);
      this.converters = names.map((name) => converter(this.types.get(stored_property_name(name)) ?? 'text'));
      if (names.some(is_integer_name)) this.ordered_names = [...new Set(names)];
      this.header_cells = [];
    } else {
      const row = this.row;
      if (this.ordered_names) note_row_order(row, this.ordered_names.filter((name) => Object.hasOwn(row, name)));
      this.rows.push(row);
      this.row = {};
    }
    this.cells_in_row = 0;
  }

  step(budget = Number.POSITIVE_INFINITY): CsvStep {
    const text = this.text;
    const n = text.length;
    const stop = budget === Number.POSITIVE_INFINITY ? n : Math.min(n, this.at + budget);
    let i = this.at;
    // The cell so far: `cell` holds the parts already taken (quoted sections), `from` starts the plain run.
    let cell = '';
    let from = i;
    // Plain runs are skipped with indexOf: the next comma, line feed, carriage return and quote at or after
    // `i` (n when there is none), each searched again only once the reading has passed it.
    const next = (char: string, at: number) => {
      const found = text.indexOf(char, at);
      return found < 0 ? n : found;
    };
    let comma = next(',', i);
    let lf = next('\n', i);
    let cr = next('\r', i);
    let quote = next('"', i);
    while (i < n) {
      if (comma < i) comma = next(',', i);
      if (lf < i) lf = next('\n', i);
      if (cr < i) cr = next('\r', i);
      if (quote < i) quote = next('"', i);
      let end = comma < lf ? comma : lf;
      if (cr < end) end = cr;
      if (quote < end) end = quote;
      if (end >= n) {
        i = n;
        break;
      }
      const c = text.charCodeAt(end);
      if (c === COMMA) {
        this.cell(cell === '' ? text.slice(from, end) : cell + text.slice(from, end));
        cell = '';
        i = from = end + 1;
      } else if (c === QUOTE) {
        // A quoted section: up to the next single quote; a doubled quote stands for one.
        cell += text.slice(from, end);
        let j = end + 1;
        for (;;) {
          const close = text.indexOf('"', j);
          if (close < 0) {
            // An unclosed quote: the rest of the text belongs to the cell.
            cell += text.slice(j);
            j = n;
            break;
          }
          if (text.charCodeAt(close + 1) === QUOTE) {
            cell += text.slice(j, close + 1);
            j = close + 2;
          } else {
            cell += text.slice(j, close);
            j = close + 1;
            break;
          }
        }
        i = from = j;
      } else {
        const value = cell === '' ? text.slice(from, end) : cell + text.slice(from, end);
        if (value !== '' || this.cells_in_row > 0) {
          this.cell(value);
          this.line();
        }
        cell = '';
        i = from = c === CR && text.charCodeAt(end + 1) === LF ? end + 2 : end + 1;
        if (i >= stop) break;
      }
    }
    if (i >= n) {
      i = n;
      if (!this.finished) {
        const value = cell === '' ? text.slice(from, n) : cell + text.slice(from, n);
        if (value !== '' || this.cells_in_row > 0) {
          this.cell(value);
          this.line();
        }
        this.finished = true;
      }
    }
    this.at = i;
    return { done: this.finished, position: i };
  }
}

/** The rows of a CSV text, typed by the collection's properties (the current collection). */
export function parse_csv(text: string, collection?: CollectionDefinition | null): ImportRow[] {
  const reader = new CsvReader(text, collection);
  reader.step();
  return reader.rows;
}
