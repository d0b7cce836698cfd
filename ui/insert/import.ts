// Imports into the insert editor: a chosen file or a downloaded URL is read as text, recognised as CSV
// or JSON, turned into rows, reconciled with the schema, and written into the editor as pretty JSON.

import { is_network_failure } from '../connection/connect.ts';
import { cancel_request, run_request, type Run } from '../state/requests.ts';
import { current_collection } from '../state/derived.ts';
import { pretty_json, read_json } from '../transport/json.ts';
import type { Workbench } from '../state/workbench.ts';
import { CsvReader, is_csv_source } from './csv.ts';
import { quiet_pacer, start_pacer, type Pacer } from './pacing.ts';
import { discover_fields, MAX_IMPORT_FIELDS, RECONCILE_ROWS, rename_following_rows, too_many_fields } from './inference.ts';
import { insert_part } from './insert_state.ts';
import { create_import_tenants, import_context, reconcile_import, type ImportContext, type ReconcileOutcome } from './reconcile.ts';
import { row_tenants, row_without_tenant, rows_with_tenants, type ImportTenancy, type TenancySupport } from './multi_tenancy.ts';
import { server_tenancy_support } from './operations.ts';
import { extract_rows, row_json, RowsJsonWriter, TOO_LONG_MESSAGE, write_rows_json } from './rows.ts';
import { IMPORT_CHANNEL } from './stream_import.ts';
import { json_lines_source, preview_stream, read_stream_preview, show_stream_preview, STREAM_BYTES, streams, type StreamPreview } from './stream_preview.ts';
import { download, file_source, read_head, reply_length, reply_stream, url_source } from './stream_source.ts';
import { BINARY_MESSAGE, decode_source, encoding_notice, looks_binary, read_file_text, read_reply_text, url_source_name, type SourceEncoding } from './sources.ts';

export const SCHEMA_MODE_MESSAGE = 'Import is available for Single object and Batch objects modes.';
export const STREAMED_TENANCY_MESSAGE =
  `A streamed import (JSON Lines, or a file over ${STREAM_BYTES / 2 ** 20} MB) cannot create a multi-tenant collection with a tenant per row yet: ` +
  'switch off "Import into a new multi-tenant collection" to stream this file.';
export const BLOCKED_URL_MESSAGE =
  'Unable to import URL. The host may block browser requests; try the desktop app or download the file and use Import file.';
export { MAX_IMPORT_FIELDS } from './inference.ts';
/** The deepest nesting of a JSON source. */
export const MAX_JSON_DEPTH = 512;
/** The longest editor text an import writes (characters). */
export const MAX_EDITOR_CHARS = 2 ** 28;

const TOO_DEEP_MESSAGE = `The JSON document is nested more than ${MAX_JSON_DEPTH} levels deep.`;

/** Characters of CSV read per step. */
const CSV_STEP = 1 << 17;

/** The deepest nesting of brackets and braces in a JSON text, outside strings; stops counting past `limit`. */
export function json_depth(text: string, limit = MAX_JSON_DEPTH): number {
  let depth = 0;
  let deepest = 0;
  let in_string = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (in_string) {
      if (c === 92) i++;
      else if (c === 34) in_string = false;
    } else if (c === 34) in_string = true;
    else if (c === 91 || c === 123) {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if (c === 93 || c === 125) depth--;
  }
  return deepest;
}

export interface ImportOptions {
  /** The state as it was when the import started (default: the state now). */
  context?: ImportContext;
  pacer?: Pacer;
  /** The encoding the text was read in; the notice names it when it is not UTF-8. */
  encoding?: SourceEncoding;
  /** The import's run: a cancelled or replaced import changes nothing more. */
  run?: Run;
  /** The multi-tenancy of a collection the import creates (default: as set in the view when it starts). */
  tenancy?: ImportTenancy;
  /** The multi-tenancy settings the server knows (default: the connected server's). */
  support?: TenancySupport;
}

/** What the import asks of the collection it may create. */
type TenancyOptions = Required<Pick<ImportOptions, 'tenancy' | 'support'>>;


/** The sentences of a notice joined by one blank; empty ones left out. */
const notice_of = (...sentences: string[]): string => sentences.filter((s) => s !== '').join(' ');

/** What an import puts into the insert view. */
interface Imported {
  editor: string;
  notice: string;
}

/**
 * A CSV source: its first rows choose the collection; the rest are read and written into the editor's
 * text a step at a time, so that only one step's rows are held at once.
 */
async function import_csv(wb: Workbench, text: string, label: string, context: ImportContext, pacer: Pacer, tenancy: TenancyOptions): Promise<Imported> {
  const reader = new CsvReader(text, current_collection(context), (names) => {
    if (names.length > MAX_IMPORT_FIELDS) throw too_many_fields(names.length);
  });
  const share_read = () => (text.length > 0 ? reader.position / text.length : 1);
  pacer.phase('Parsing CSV', 0);
  let done = false;
  while (!done && reader.rows.length < RECONCILE_ROWS) {
    done = reader.step(CSV_STEP).done;
    await pacer.pause(share_read());
  }
  const first = reader.take_rows();
  const mode = context.insert_mode;
  if (first.length === 0) return { editor: mode === 'object' ? '{}' : '[]', notice: '' };

  pacer.phase('Matching the schema');
  const outcome = await reconcile_import(wb, label, first, { context, pause: (f) => pacer.pause(f), ...signal_of(pacer), ...tenancy });
  const notice = (tenants = '') => notice_of(outcome.notice, tenants, large_integer_notice(reader.large_integer_columns));
  if (mode === 'object') return { editor: row_json(outcome.rows[0]!), notice: notice(await create_tenants(wb, outcome, outcome.rows.slice(0, 1), pacer)) };

  pacer.phase('Writing the editor', share_read());
  const writer = new RowsJsonWriter(MAX_EDITOR_CHARS);
  writer.add(outcome.rows);
  const tenants = new Set(row_tenants(outcome.rows));
  let read = first.length;
  while (!done) {
    done = reader.step(CSV_STEP).done;
    let rows = reader.take_rows();
    if (outcome.tenancy) {
      const problem = row_without_tenant(rows, outcome.tenancy.choice, read);
      if (problem) throw new Error(problem);
      read += rows.length;
      rows = rows_with_tenants(rows, outcome.tenancy.choice, outcome.tenancy.collection);
      for (const tenant of row_tenants(rows)) tenants.add(tenant);
    }
    writer.add(rename_following_rows(rows, outcome.rename));
    await pacer.pause(share_read());
  }
  const editor = writer.finish();
  return { editor, notice: notice(await create_tenants(wb, outcome, [...tenants].map((tenant) => ({ tenant })), pacer)) };
}

/**
 * Creates the tenants the rows name in a new multi-tenant collection whose server does not create them
 * on insert; the sentence for the notice (none when there is nothing to create).
 */
async function create_tenants(wb: Workbench, outcome: ReconcileOutcome, rows: readonly Record<string, unknown>[], pacer: Pacer): Promise<string> {
  const tenancy = outcome.tenancy;
  if (!tenancy) return '';
  const names = row_tenants(rows);
  if (tenancy.choice.auto_creation) return `The insert creates their ${names.length === 1 ? 'tenant' : `${names.length.toLocaleString('en-US')} tenants`}.`;
  if (names.length === 0) return '';
  pacer.phase('Creating the tenants');
  return create_import_tenants(wb, tenancy.collection, names, signal_of(pacer).signal);
}

/** The sentence that names the int columns whose largest integers stayed text; none when there are none. */
export function large_integer_notice(columns: ReadonlySet<string>): string {
  if (columns.size === 0) return '';
  return `Kept the integers of ${[...columns].join(', ')} beyond 2^53 as text; as numbers they would lose digits.`;
}

/** A JSON source: the rows it holds, or the document itself when it holds none. */
async function import_json(wb: Workbench, text: string, label: string, context: ImportContext, pacer: Pacer, tenancy: TenancyOptions): Promise<Imported> {
  pacer.phase('Parsing JSON');
  await pacer.pause(null);
  if (json_depth(text) > MAX_JSON_DEPTH) throw new Error(TOO_DEEP_MESSAGE);
  const document = read_json(text);
  const rows =
    extract_rows(document, (columns) => {
      if (columns > MAX_IMPORT_FIELDS) throw too_many_fields(columns);
    }) ?? [];
  if (rows.length === 0) return { editor: pretty_json(document), notice: '' };
  const fields = discover_fields(rows).length;
  if (fields > MAX_IMPORT_FIELDS) throw too_many_fields(fields);

  pacer.phase('Matching the schema');
  const outcome = await reconcile_import(wb, label, rows, { context, pause: (f) => pacer.pause(f), ...signal_of(pacer), ...tenancy });
  const kept = context.insert_mode === 'object' ? outcome.rows.slice(0, 1) : outcome.rows;
  const notice = notice_of(outcome.notice, await create_tenants(wb, outcome, kept, pacer));
  if (context.insert_mode === 'object') return { editor: row_json(outcome.rows[0]!), notice };
  pacer.phase('Writing the editor', 0);
  return { editor: await write_rows_json(outcome.rows, (f) => pacer.pause(f), MAX_EDITOR_CHARS), notice };
}

/** A pacer that stops the import at its next pause once its run is cancelled or replaced. */
interface RunPacer extends Pacer {
  signal: AbortSignal;
}

function run_pacer(pacer: Pacer, run: Run): RunPacer {
  return {
    signal: run.signal,
    phase: (name, fraction) => pacer.phase(name, fraction),
    async pause(fraction) {
      run.signal.throwIfAborted();
      await pacer.pause(fraction);
      run.signal.throwIfAborted();
    },
    end: () => pacer.end(),
  };
}

const signal_of = (pacer: Pacer): { signal?: AbortSignal } => ('signal' in pacer ? { signal: (pacer as RunPacer).signal } : {});

/** The common import of both sources: fills the editor, or fails with a message and changes nothing. */
export async function import_text(wb: Workbench, text: string, label: string, content_type = '', options: ImportOptions = {}): Promise<void> {
  const context = options.context ?? import_context(wb);
  const pacer = options.pacer ?? quiet_pacer;
  if (context.insert_mode === 'schema') throw new Error(SCHEMA_MODE_MESSAGE);
  if (text.trim() === '') throw new Error('Import source is empty.');
  if (looks_binary(text)) throw new Error(BINARY_MESSAGE);

  const run = options.run;
  const paced = run ? run_pacer(pacer, run) : pacer;
  const csv = is_csv_source(label, content_type, text);
  const tenancy = { tenancy: options.tenancy ?? wb.store.read(insert_part).import_tenancy, support: options.support ?? server_tenancy_support(wb) };
  const { editor, notice } = await (csv ? import_csv : import_json)(wb, text, label, context, paced, tenancy);
  if (editor.length > MAX_EDITOR_CHARS) throw new Error(TOO_LONG_MESSAGE);
  if (run && !run.current()) return;
  const import_notice = notice_of(notice, encoding_notice(options.encoding ?? 'UTF-8'));
  wb.store.write(insert_part, { insert_text: editor, import_source_name: label, import_notice, insert_result: null, insert_error: '' });
}

/** Reads a chosen file and imports it (a large or JSON Lines file is streamed); a failure shows in the insert view's error line. */
export function import_file(wb: Workbench, file: File): Promise<void> {
  const context = import_context(wb);
  const tenancy = wb.store.read(insert_part).import_tenancy;
  if (context.insert_mode === 'batch' && streams(file)) {
    if (!tenancy.enabled) return preview_stream(wb, file_source(file));
    wb.store.write(insert_part, { import_notice: '', insert_error: STREAMED_TENANCY_MESSAGE });
    return Promise.resolve();
  }
  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    failure: 'Unable to import file',
    start: { import_notice: '', stream: null },
    async work({ run }) {
      const pacer = run_pacer(start_pacer(wb.store), run);
      try {
        if (context.insert_mode === 'schema') throw new Error(SCHEMA_MODE_MESSAGE);
        pacer.phase(`Reading ${file.name}`, 0);
        const { text, encoding } = await read_file_text(file, (fraction) => pacer.pause(fraction));
        await import_text(wb, text, file.name, file.type, { context, pacer, run, encoding, tenancy });
      } finally {
        pacer.end();
      }
    },
    failed: (message) => wb.store.write(insert_part, { import_notice: '', insert_error: message }),
  });
}

/**
 * Downloads `import_url_text` (without the database's headers) and imports it: into the editor, or, when
 * it is JSON Lines or larger than a file that fills the editor, streamed (read again from the start for
 * each run).
 */
export function import_url(wb: Workbench): Promise<void> {
  const context = import_context(wb);
  const { import_url_text, import_tenancy: tenancy } = wb.store.read(insert_part);
  const typed = import_url_text.trim();
  let preview: StreamPreview | null = null;
  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    busy: 'importing_url',
    error: 'insert_error',
    failure: 'Unable to import URL',
    start: { import_notice: '', insert_result: null, stream: null },
    async work({ run }) {
      const pacer = run_pacer(start_pacer(wb.store), run);
      try {
        if (typed === '') throw new Error('Enter a JSON or CSV URL to import.');
        const url = new URL(typed);
        if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error('Import URL must start with http:// or https://.');
        const name = url_source_name(url.href);
        pacer.phase(`Downloading ${name}`);
        const reply = await download(wb.fetch, url.href, run.signal);
        const type = reply.headers.get('content-type') ?? '';
        const size = reply_length(reply);
        let whole = await reply_stream(reply);
        let head: Uint8Array[] | null = null;
        let streamed_here = context.insert_mode === 'batch' && streams({ name, size, type });
        if (streamed_here && size === null && !json_lines_source({ name, type })) {
          // Of unknown length: streamed only when it is larger than a source that fills the editor.
          const read = await read_head(whole, STREAM_BYTES);
          whole = read.whole;
          if (read.complete) [head, streamed_here] = [read.head, false];
        }
        if (streamed_here) {
          if (tenancy.enabled) throw new Error(STREAMED_TENANCY_MESSAGE);
          preview = await read_stream_preview(wb, url_source(wb.fetch, url.href, name, reply, whole), context, run.signal);
          return;
        }
        const { text, encoding } =
          head !== null
            ? decode_source(head)
            : await read_reply_text({ headers: reply.headers, text: () => reply.text(), body: whole }, (fraction) => {
                if (fraction !== null) return pacer.pause(fraction);
              });
        await import_text(wb, text, `URL: ${name}`, type, { context, pacer, run, encoding, tenancy });
      } finally {
        pacer.end();
      }
    },
    apply() {
      if (preview) show_stream_preview(wb, preview);
    },
    failed: (message) => wb.store.write(insert_part, { import_notice: '', insert_error: is_network_failure(message) ? BLOCKED_URL_MESSAGE : message }),
  });
}

/** Ends the import in flight (a file or a URL): nothing of it is applied. */
export function cancel_import(wb: Workbench): void {
  cancel_request(wb, insert_part, { channel: IMPORT_CHANNEL, busy: 'importing_url' });
}
