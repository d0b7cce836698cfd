// A streamed source read a chunk at a time: its text cut into records (CSV records, whose quoted cells may
// hold line breaks, or JSON Lines), each with the line it starts on, and the records turned into rows.
// Only the unfinished end of a chunk is carried to the next, so the memory held does not grow with the source.

import { CsvReader } from './csv.ts';
import { is_plain_object, type ImportRow } from './rows.ts';
import type { CollectionDefinition } from '../database/records.ts';

/** One record of the source: its text without the line end, and the line (from 1) it starts on. */
export interface SourceRecord {
  text: string;
  line: number;
}

export type RecordFormat = 'csv' | 'lines';

/** Cuts text given in chunks into records; blank lines are skipped but counted. */
export class RecordSplitter {
  private rest = '';
  /** The line `rest` starts on. */
  private line = 1;
  /** Where the search for the next line end goes on in `rest`, with the quote state up to there. */
  private scan = 0;
  private quoted = false;
  /** Line ends passed inside quotes in the record being read. */
  private inner = 0;

  constructor(private readonly format: RecordFormat) {}

  /** Adds a chunk; yields the records it finished. */
  push(chunk: string): SourceRecord[] {
    this.rest += chunk;
    return this.take();
  }

  /** Ends the source: the last record, when it has no line end. */
  end(): SourceRecord[] {
    const records = this.take();
    const last = this.rest.endsWith('\r') ? this.rest.slice(0, -1) : this.rest;
    if (last !== '') records.push({ text: last, line: this.line });
    this.rest = '';
    return records;
  }

  private take(): SourceRecord[] {
    const text = this.rest;
    const records: SourceRecord[] = [];
    let start = 0;
    let scan = this.scan;
    for (;;) {
      const end = text.indexOf('\n', scan);
      if (end < 0) break;
      if (this.format === 'csv') {
        // A doubled quote flips the state twice: only an odd count of quotes opens or closes a cell.
        for (let q = text.indexOf('"', scan); q >= 0 && q < end; q = text.indexOf('"', q + 1)) this.quoted = !this.quoted;
      }
      scan = end + 1;
      if (this.quoted) {
        this.inner++;
        continue;
      }
      const record = text.charCodeAt(end - 1) === 13 && end > start ? text.slice(start, end - 1) : text.slice(start, end);
      if (record !== '') records.push({ text: record, line: this.line });
      this.line += this.inner + 1;
      this.inner = 0;
      start = scan;
    }
    this.rest = start === 0 ? text : text.slice(start);
    this.scan = scan - start;
    return records;
  }
}

/** A row of a streamed source, ready to be sent: its properties and what a lossless export kept beside them. */
export interface SourceRow {
  line: number;
  /** The record as it stands in the source (written to the file of failed rows). */
  text: string;
  properties: ImportRow;
  id?: string;
  vector?: unknown;
  vectors?: unknown;
  tenant?: string;
}

/** A record that could not be read as a row. */
export interface UnreadRecord {
  line: number;
  text: string;
  message: string;
}

/** The CSV records of one step read as rows under the header, typed by the collection's properties. */
export function csv_rows(header: string, records: readonly SourceRecord[], collection: CollectionDefinition | null): SourceRow[] {
  if (records.length === 0) return [];
  const reader = new CsvReader(`${header}\n${records.map((r) => r.text).join('\n')}`, collection);
  reader.step();
  const rows = reader.rows;
  return records.map((record, i) => ({ line: record.line, text: record.text, properties: rows[i] ?? {} }));
}

/**
 * A JSON Lines record: an object as the database lists it (its `properties`, and the id, vectors and
 * tenant beside them) or a flat object of properties.
 */
export function json_line_row(record: SourceRecord): SourceRow | UnreadRecord {
  let value: unknown;
  try {
    value = JSON.parse(record.text);
  } catch (failure) {
    return { line: record.line, text: record.text, message: `Not JSON: ${(failure as Error).message}` };
  }
  if (!is_plain_object(value)) return { line: record.line, text: record.text, message: 'The line is not a JSON object.' };
  if (!is_plain_object(value.properties)) return { line: record.line, text: record.text, properties: value };
  const row: SourceRow = { line: record.line, text: record.text, properties: value.properties };
  if (typeof value.id === 'string' && value.id !== '') row.id = value.id;
  if (value.vector !== undefined && value.vector !== null) row.vector = value.vector;
  if (is_plain_object(value.vectors) && Object.keys(value.vectors).length > 0) row.vectors = value.vectors;
  if (typeof value.tenant === 'string' && value.tenant !== '') row.tenant = value.tenant;
  return row;
}

export const is_unread = (row: SourceRow | UnreadRecord): row is UnreadRecord => 'message' in row;

/** Whether a source is JSON Lines: by its name, or a first line that is a whole JSON object. */
export function is_json_lines(name: string, first_line: string): boolean {
  if (/\.(jsonl|ndjson)$/i.test(name)) return true;
  const line = first_line.trim();
  if (!line.startsWith('{') || !line.endsWith('}')) return false;
  try {
    return is_plain_object(JSON.parse(line));
  } catch {
    return false;
  }
}
