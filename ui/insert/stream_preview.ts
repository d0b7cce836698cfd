// The preview of a streamed import: which sources are streamed, the first rows of one read (enough to
// choose or create its collection), and the preview shown before the run: fields, types, first rows, the
// collection and the column the ids come from.

import { collection_name, collection_properties, type CollectionDefinition } from '../database/records.ts';
import { current_collection } from '../state/derived.ts';
import { run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { checkpoint_key, load_checkpoint } from './checkpoint.ts';
import { csv_rows, is_json_lines, is_unread, json_line_row, RecordSplitter, type RecordFormat, type SourceRecord, type SourceRow } from './chunks.ts';
import { CsvReader } from './csv.ts';
import { discover_fields, MAX_IMPORT_FIELDS, RECONCILE_ROWS, rename_following_rows, too_many_fields } from './inference.ts';
import { insert_part, type StreamImport } from './insert_state.ts';
import { import_context, reconcile_import, type ImportContext } from './reconcile.ts';
import { source_namespace } from './row_ids.ts';
import { is_plain_object, row_names } from './rows.ts';
import { BINARY_MESSAGE, encoding_notice, looks_binary, StreamDecoder, type SourceEncoding } from './sources.ts';
import { IMPORT_CHANNEL, prepared, type Prepared } from './stream_import.ts';
import type { StreamSource } from './stream_source.ts';
import { property_type } from './templates.ts';

/** Sources larger than this are streamed; smaller ones (other than JSON Lines) fill the editor. */
export const STREAM_BYTES = 4 * 1024 * 1024;
/** Rows shown in the preview. */
const PREVIEW_ROWS = 5;

export const NO_ROWS_MESSAGE = 'The import source has no rows.';
export const JSON_DOCUMENT_MESSAGE = 'A JSON document this large is read whole: name it .json, or save it as JSON Lines (one object per line) or CSV.';

const JSON_LINES_NAME = /\.(jsonl|ndjson)$/i;

interface SourceKind {
  name: string;
  /** Bytes; null when unknown (a download without a length). */
  size: number | null;
  /** The content type, when known. */
  type?: string;
}

/** Whether a source is JSON Lines by its name or content type. */
export const json_lines_source = ({ name, type = '' }: Omit<SourceKind, 'size'>): boolean => JSON_LINES_NAME.test(name) || /ndjson|jsonl/i.test(type);

/**
 * Whether a source is streamed rather than put into the editor: JSON Lines, and large sources other than
 * JSON documents (one of unknown length may be large).
 */
export const streams = (source: SourceKind): boolean =>
  json_lines_source(source) ||
  ((source.size === null || source.size > STREAM_BYTES) && !/\.json$/i.test(source.name) && !/[/+]json\b/i.test(source.type ?? ''));

/** The format of a streamed source by its name and first line; a JSON document (not one object per line) is refused. */
export function source_format(name: string, first_line: string): RecordFormat {
  if (is_json_lines(name, first_line)) return 'lines';
  if (/^\s*[[{]/.test(first_line)) throw new Error(JSON_DOCUMENT_MESSAGE);
  return 'csv';
}

/** The first records of a source (enough for the preview and the choice of collection), its format and encoding. */
async function first_records(source: StreamSource, signal: AbortSignal): Promise<{ format: RecordFormat; records: SourceRecord[]; encoding: SourceEncoding }> {
  const reader = (await source.open(signal)).getReader();
  const decoder = new StreamDecoder();
  let format: RecordFormat | null = JSON_LINES_NAME.test(source.label) ? 'lines' : null;
  // Until the format is known the text is cut at plain line ends, which both formats share up to the first line.
  let splitter = new RecordSplitter(format ?? 'lines');
  let records: SourceRecord[] = [];
  let seen = '';
  let first = true;
  try {
    for (let ended = false; !ended && records.length <= RECONCILE_ROWS; ) {
      const { done, value } = await reader.read();
      signal.throwIfAborted();
      ended = done;
      const text = done ? decoder.end() : decoder.push(value);
      if (first && text !== '') {
        if (looks_binary(text)) throw new Error(BINARY_MESSAGE);
        first = false;
      }
      if (format !== null) records.push(...splitter.push(text));
      else {
        seen += text;
        const line_end = seen.indexOf('\n');
        if (line_end < 0 && !ended) continue;
        format = source_format(source.label, line_end < 0 ? seen : seen.slice(0, line_end));
        splitter = new RecordSplitter(format);
        records.push(...splitter.push(seen));
      }
      if (ended) records.push(...splitter.end());
    }
  } finally {
    void reader.cancel().catch(() => undefined);
  }
  return { format: format ?? 'lines', records: records.slice(0, RECONCILE_ROWS + 1), encoding: decoder.encoding };
}

/** A value as the preview shows it. */
const shown = (value: unknown): string => (typeof value === 'string' ? value : value === undefined ? '' : JSON.stringify(value));

/** Members of a new collection for the rows of a lossless export: tenants, and the named vectors they carry. */
function lossless_definition(rows: readonly SourceRow[]): Partial<CollectionDefinition> {
  const definition: Partial<CollectionDefinition> = {};
  if (rows.some((row) => row.tenant !== undefined)) definition.multiTenancyConfig = { enabled: true, autoTenantCreation: true };
  const names = new Set(rows.flatMap((row) => (is_plain_object(row.vectors) ? Object.keys(row.vectors) : [])));
  if (names.size > 0) {
    // Named vectors take the place of the collection's own vectorizer.
    definition.vectorizer = undefined;
    definition.vectorConfig = Object.fromEntries([...names].map((name) => [name, { vectorizer: { none: {} }, vectorIndexType: 'hnsw' }]));
  }
  return definition;
}

/** A preview read, and what the run needs beside it. */
export interface StreamPreview {
  stream: StreamImport;
  notice: string;
  prepared: Prepared;
}

/** Reads the first rows of a source and chooses (or creates) the collection they go to. */
export async function read_stream_preview(wb: Workbench, source: StreamSource, context: ImportContext, signal: AbortSignal): Promise<StreamPreview> {
  const { format, records, encoding } = await first_records(source, signal);
  const header = format === 'csv' ? (records.shift()?.text ?? '') : '';
  if (format === 'csv') {
    new CsvReader(`${header}\n`, null, (names) => {
      if (names.length > MAX_IMPORT_FIELDS) throw too_many_fields(names.length);
    }).step();
  }
  const read: SourceRow[] =
    format === 'csv' ? csv_rows(header, records, current_collection(context)) : records.map(json_line_row).filter((r): r is SourceRow => !is_unread(r));
  if (read.length === 0) throw new Error(NO_ROWS_MESSAGE);
  const outcome = await reconcile_import(
    wb,
    source.label,
    read.map((row) => row.properties),
    { context, signal, definition: lossless_definition(read) },
  );
  const target = current_collection(session(wb));
  if (!target) throw new Error('No collection was chosen for the import.');
  const collection = collection_name(target);
  const types = new Map(collection_properties(target).map((p) => [String(p.name), property_type(p)]));
  const renamed = rename_following_rows(
    read.map((row) => row.properties),
    outcome.rename,
  );
  const key = checkpoint_key(source, collection);
  const checkpoint = load_checkpoint(key);
  const kept: Prepared = { source, format, header, rename: outcome.rename, key, namespace: source_namespace(source.name, source.size), refused_text: [] };
  const stream: StreamImport = {
    source_name: source.label,
    stage: 'preview',
    collection,
    fields: discover_fields(renamed).map((name) => ({ name, type: types.get(name) ?? 'text' })),
    preview_rows: renamed.slice(0, PREVIEW_ROWS).map((row) => Object.fromEntries(row_names(row).map((name) => [name, shown(row[name])]))),
    id_column: checkpoint?.id_column ?? '',
    own_ids: read.some((row) => row.id !== undefined),
    resume_rows: checkpoint?.rows ?? 0,
    rows_read: 0,
    rows_done: 0,
    rows_refused: 0,
    fraction: 0,
    rows_per_second: 0,
    seconds_left: null,
    batches: [],
    refused: [],
    message: '',
  };
  return { stream, notice: [outcome.notice, encoding_notice(encoding)].filter((s) => s !== '').join(' '), prepared: kept };
}

/** Shows a preview read, in place of the editor. */
export function show_stream_preview(wb: Workbench, { stream, notice, prepared: kept }: StreamPreview): void {
  prepared.set(wb.store, kept);
  wb.store.write(insert_part, { stream, import_source_name: stream.source_name, import_notice: notice });
}

/** Reads the first rows of a source, chooses (or creates) the collection and shows the preview. */
export function preview_stream(wb: Workbench, source: StreamSource): Promise<void> {
  const context = import_context(wb);
  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    error: 'insert_error',
    failure: 'Unable to import file',
    start: { import_notice: '', stream: null, insert_result: null },
    work: ({ run }) => read_stream_preview(wb, source, context, run.signal),
    apply: (preview) => show_stream_preview(wb, preview),
  });
}
