// Streamed import of a large file, or of any JSON Lines file: the file is read a chunk at a time, its first
// rows choose the collection and show as a preview, and on Start the rows go to the server in batches of a
// size and number suited to its replies, with progress, Cancel, a result per batch and the refused rows
// by line. Every row has a deterministic id, so a batch sent again updates its objects; the rows the server
// answered are kept as a checkpoint, from which an interrupted import resumes.

import { consistency_for } from '../cluster/consistency.ts';
import { BATCH_OBJECTS_PATH, with_consistency } from '../database/paths.ts';
import { collection_name, collection_properties, type CollectionDefinition } from '../database/records.ts';
import { read_batch_refusals, unexpected } from '../database/replies.ts';
import { collections, current_collection } from '../state/derived.ts';
import { cancel_request, is_abort, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Store } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant } from '../tenants/tenants.ts';
import { status_message } from '../transport/failure.ts';
import { read_json } from '../transport/json.ts';
import { checkpoint_key, clear_checkpoint, ConfirmedRows, load_checkpoint, save_checkpoint } from './checkpoint.ts';
import { csv_rows, is_json_lines, is_unread, json_line_row, RecordSplitter, type RecordFormat, type SourceRecord, type SourceRow } from './chunks.ts';
import { discover_fields, MAX_IMPORT_FIELDS, RECONCILE_ROWS, rename_following_rows, too_many_fields, type FieldNameMap } from './inference.ts';
import { BINARY_MESSAGE, looks_binary } from './sources.ts';
import { CsvReader } from './csv.ts';
import { insert_part, type BatchOutcome, type RefusedRow, type StreamImport } from './insert_state.ts';
import { batch_lines, new_batch, refused_rows, type Batch } from './batch_rows.ts';
import { BatchPacing, retry_delay_ms } from './pacing.ts';
import { import_context, reconcile_import } from './reconcile.ts';
import { is_plain_object, row_names, type ImportRow } from './rows.ts';
import { key_id, row_number_id, source_namespace } from './row_ids.ts';
import { property_type } from './templates.ts';

/** Imports share one channel of the Insert view: a new one replaces the one in flight. */
export const IMPORT_CHANNEL = 'import';
/** Files larger than this are streamed; smaller ones (other than JSON Lines) fill the editor. */
export const STREAM_BYTES = 4 * 1024 * 1024;
/** Rows shown in the preview. */
const PREVIEW_ROWS = 5;
/** Batches listed, newest first. */
const LISTED_BATCHES = 50;
/** Refused rows listed, and kept for the file of refused rows (the memory held stays bounded). */
const KEPT_REFUSED = 10_000;
const LISTED_REFUSED = 500;
/** Attempts of a batch the server could not take (busy, or the connection broke). */
const ATTEMPTS = 5;
const REPORT_MS = 250;

export const NO_ROWS_MESSAGE = 'The import source has no rows.';
export const JSON_DOCUMENT_MESSAGE = 'A JSON document this large is read whole: name it .json, or save it as JSON Lines (one object per line) or CSV.';

/** Whether a file is streamed rather than put into the editor: JSON Lines, and large files other than JSON documents. */
export const streams = (file: { name: string; size: number }): boolean =>
  /\.(jsonl|ndjson)$/i.test(file.name) || (file.size > STREAM_BYTES && !/\.json$/i.test(file.name));

/** The format of a streamed source by its name and first line; a JSON document (not one object per line) is refused. */
export function source_format(name: string, first_line: string): RecordFormat {
  if (is_json_lines(name, first_line)) return 'lines';
  if (/^\s*[[{]/.test(first_line)) throw new Error(JSON_DOCUMENT_MESSAGE);
  return 'csv';
}

/** What the run needs beyond the preview shown: kept per page, not in the state. */
interface Prepared {
  file: File;
  format: RecordFormat;
  /** The CSV header line. */
  header: string;
  rename: FieldNameMap | null;
  key: string;
  namespace: string;
  /** The refused rows' source text (at most KEPT_REFUSED), for the file of refused rows. */
  refused_text: string[];
}

const prepared = new WeakMap<Store, Prepared>();

const now = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/** The file's text a chunk at a time, with the bytes read so far. */
async function* file_chunks(file: File, signal: AbortSignal): AsyncGenerator<{ text: string; bytes: number }> {
  const reader = file.stream().getReader();
  const decoder = new TextDecoder();
  let bytes = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      signal.throwIfAborted();
      if (done) {
        const text = decoder.decode();
        if (text !== '') yield { text, bytes };
        return;
      }
      bytes += value.length;
      yield { text: decoder.decode(value, { stream: true }), bytes };
    }
  } finally {
    void reader.cancel().catch(() => undefined);
  }
}

/** The first records of a file (enough for the preview and the choice of collection), and its format. */
async function first_records(file: File, signal: AbortSignal): Promise<{ format: RecordFormat; records: SourceRecord[] }> {
  let records: SourceRecord[] = [];
  let format: RecordFormat | null = /\.(jsonl|ndjson)$/i.test(file.name) ? 'lines' : null;
  // Until the format is known the text is cut at plain line ends, which both formats share up to the first line.
  let splitter = new RecordSplitter(format ?? 'lines');
  let seen = '';
  for await (const { text } of file_chunks(file, signal)) {
    if (seen === '' && records.length === 0 && looks_binary(text)) throw new Error(BINARY_MESSAGE);
    if (format === null) {
      seen += text;
      const first = seen.indexOf('\n');
      if (first < 0) continue;
      format = source_format(file.name, seen.slice(0, first));
      splitter = new RecordSplitter(format);
      records.push(...splitter.push(seen));
    } else records.push(...splitter.push(text));
    if (records.length > RECONCILE_ROWS) return { format, records: records.slice(0, RECONCILE_ROWS + 1) };
  }
  if (format === null) {
    format = source_format(file.name, seen);
    splitter = new RecordSplitter(format);
    records = splitter.push(seen);
  }
  records.push(...splitter.end());
  return { format, records };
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

const is_multi_tenant = (collection: CollectionDefinition | null): boolean =>
  is_plain_object(collection?.multiTenancyConfig) && collection.multiTenancyConfig.enabled === true;

/** Reads the first rows of a file, chooses (or creates) the collection and shows the preview. */
export function preview_stream(wb: Workbench, file: File): Promise<void> {
  const context = import_context(wb);
  let kept: Prepared | null = null;
  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    error: 'insert_error',
    failure: 'Unable to import file',
    start: { import_notice: '', stream: null, insert_result: null },
    async work({ run }) {
      const { format, records } = await first_records(file, run.signal);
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
        file.name,
        read.map((row) => row.properties),
        { context, signal: run.signal, definition: lossless_definition(read) },
      );
      const target = current_collection(session(wb));
      if (!target) throw new Error('No collection was chosen for the import.');
      const collection = collection_name(target);
      const types = new Map(collection_properties(target).map((p) => [String(p.name), property_type(p)]));
      const renamed = rename_following_rows(
        read.map((row) => row.properties),
        outcome.rename,
      );
      const key = checkpoint_key(file, collection);
      const checkpoint = load_checkpoint(key);
      kept = { file, format, header, rename: outcome.rename, key, namespace: source_namespace(file.name, file.size), refused_text: [] };
      const stream: StreamImport = {
        source_name: file.name,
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
      return { stream, notice: outcome.notice };
    },
    apply({ stream, notice }) {
      if (kept) prepared.set(wb.store, kept);
      wb.store.write(insert_part, { stream, import_source_name: file.name, import_notice: notice });
    },
  });
}

/** Picks the column the ids come from ('' derives them from the source and row number). */
export function set_id_column(wb: Workbench, column: string): void {
  wb.store.write(insert_part, (state) => (state.stream ? { stream: { ...state.stream, id_column: column } } : {}));
}

const write_stream = (wb: Workbench, change: Partial<StreamImport>): void =>
  wb.store.write(insert_part, (state) => (state.stream ? { stream: { ...state.stream, ...change } } : {}));

const wait = (ms: number, signal: AbortSignal): Promise<void> =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(signal.reason);
    }, { once: true });
  });

/** Sends a batch, again after a pause while the server is busy or unreachable; yields the refusal of each object. */
async function send_batch(db: RunContext, batch: Batch, pacing: BatchPacing, path: string): Promise<(string | null)[]> {
  if (batch.objects.length === 0) return [];
  for (let attempt = 1; ; attempt++) {
    const started = now();
    let retry: unknown;
    try {
      const reply = await db.send({ method: 'POST', path, body: { objects: batch.objects } });
      const text = await reply.text();
      if (reply.ok) {
        const refusals = read_batch_refusals(read_json(text));
        if (refusals.length !== batch.objects.length) throw unexpected(`the batch reply has ${refusals.length} results for ${batch.objects.length} objects`);
        pacing.answered(now() - started);
        return refusals;
      }
      const failure = new Error(status_message(reply, text));
      if (reply.status !== 429 && reply.status < 500) throw failure;
      retry = failure;
    } catch (failure) {
      if (is_abort(failure) || db.run.signal.aborted || retry === undefined && !(failure instanceof TypeError)) throw failure;
      retry ??= failure;
    }
    if (attempt >= ATTEMPTS) throw retry;
    pacing.failed();
    await wait(retry_delay_ms(attempt), db.run.signal);
  }
}

/** Sends the rows of the prepared file, from the checkpoint when `resume`; the state shows how it goes. */
export function start_stream(wb: Workbench, { resume }: { resume: boolean }): Promise<void> {
  const source = prepared.get(wb.store);
  const shown_stream = wb.store.read(insert_part).stream;
  if (!source || !shown_stream) return Promise.resolve();
  const checkpoint = resume ? load_checkpoint(source.key) : null;
  if (!resume) clear_checkpoint(source.key);
  const skip = checkpoint?.rows ?? 0;
  const id_column = checkpoint?.id_column ?? shown_stream.id_column;
  const collection = shown_stream.collection;
  const definition = collections(session(wb)).find((c) => collection_name(c) === collection) ?? null;
  const multi_tenant = is_multi_tenant(definition);
  const chosen = multi_tenant ? chosen_tenant(wb) : '';
  // A replicated collection's batches wait for the replicas the chosen consistency level names.
  const batch_path = with_consistency(BATCH_OBJECTS_PATH, consistency_for(wb, definition));
  source.refused_text = [];

  let rows_read = skip;
  let rows_done = skip;
  let rows_refused = 0;
  let fraction = 0;
  let batches: BatchOutcome[] = [];
  let refused: RefusedRow[] = [];
  const started = now();
  let last_report = 0;
  const report = (force = false) => {
    if (!force && now() - last_report < REPORT_MS) return;
    last_report = now();
    const seconds = (now() - started) / 1000;
    const rate = seconds > 0 ? (rows_done - skip) / seconds : 0;
    const share_rate = seconds > 0 ? fraction / seconds : 0;
    write_stream(wb, {
      rows_read,
      rows_done,
      rows_refused,
      fraction,
      rows_per_second: Math.round(rate),
      seconds_left: share_rate > 0 && fraction < 1 ? Math.round((1 - fraction) / share_rate) : null,
      batches,
      refused,
    });
  };
  const note_refused = (row: RefusedRow, text: string) => {
    rows_refused++;
    if (refused.length < LISTED_REFUSED) refused = [...refused, row];
    if (source.refused_text.length < KEPT_REFUSED) source.refused_text.push(text);
  };

  const object_of = (row: SourceRow, number: number): Record<string, unknown> => {
    const key = id_column === '' ? null : key_id(collection, row.properties[id_column]);
    const object: Record<string, unknown> = { class: collection, id: row.id ?? key ?? row_number_id(source.namespace, number), properties: row.properties };
    if (row.vector !== undefined) object.vector = row.vector;
    if (row.vectors !== undefined) object.vectors = row.vectors;
    const tenant = row.tenant ?? chosen;
    if (multi_tenant && tenant !== '') object.tenant = tenant;
    return object;
  };

  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    failure: 'Unable to import file',
    start: {
      insert_error: '',
      stream: { ...shown_stream, stage: 'running', id_column, resume_rows: skip, rows_read, rows_done, rows_refused: 0, fraction: 0, batches: [], refused: [], message: '' },
    },
    async work(db) {
      const pacing = new BatchPacing();
      const confirmed = new ConfirmedRows(skip);
      const in_flight = new Set<Promise<void>>();
      let failure: unknown = null;
      let batch = new_batch(skip);

      const answered = (sent: Batch, refusals: (string | null)[], ms: number) => {
        const refused_here = refused_rows(sent, refusals);
        for (const { text, ...row } of refused_here) note_refused(row, text);
        rows_done += sent.count;
        batches = [{ ...batch_lines(sent), rows: sent.count, refused: refused_here.length, ms: Math.round(ms) }, ...batches].slice(0, LISTED_BATCHES);
        save_checkpoint(source.key, { rows: confirmed.confirm(sent.first, sent.count), id_column });
        // Every answer shows at once: a cancel right after it must not show fewer rows than were answered.
        report(true);
      };
      const flush = async () => {
        const sent = batch;
        batch = new_batch(sent.first + sent.count);
        if (sent.count === 0) return;
        while (in_flight.size >= pacing.concurrency) await Promise.race(in_flight);
        if (failure !== null) throw failure;
        const start = now();
        const task: Promise<void> = send_batch(db, sent, pacing, batch_path)
          .then((refusals) => answered(sent, refusals, now() - start))
          .catch((f: unknown) => void (failure ??= f))
          .finally(() => in_flight.delete(task));
        in_flight.add(task);
      };

      const splitter = new RecordSplitter(source.format);
      let header_seen = source.format !== 'csv';
      let number = 0;
      const take = async (records: SourceRecord[]) => {
        if (!header_seen && records.length > 0) {
          records = records.slice(1);
          header_seen = true;
        }
        // Records before the checkpoint were answered already: only counted.
        const passed = Math.min(records.length, Math.max(0, skip - number));
        number += passed;
        records = records.slice(passed);
        if (records.length === 0) return;
        const read = source.format === 'csv' ? csv_rows(source.header, records, definition) : records.map(json_line_row);
        const properties = rename_following_rows(
          read.map((row) => (is_unread(row) ? {} : row.properties)),
          source.rename,
        );
        for (let i = 0; i < read.length; i++) {
          const row = read[i]!;
          number++;
          rows_read++;
          batch.count++;
          if (is_unread(row)) batch.unread.push({ line: row.line, message: row.message, text: row.text });
          else {
            batch.objects.push(object_of({ ...row, properties: properties[i] as ImportRow }, number));
            batch.lines.push(row.line);
            batch.texts.push(row.text);
            batch.chars += row.text.length;
          }
          if (batch.count >= pacing.rows || batch.chars >= BatchPacing.MAX_CHARS) await flush();
        }
      };

      for await (const chunk of file_chunks(source.file, db.run.signal)) {
        fraction = source.file.size > 0 ? chunk.bytes / source.file.size : 1;
        await take(splitter.push(chunk.text));
        if (failure !== null) throw failure;
        report();
      }
      await take(splitter.end());
      await flush();
      await Promise.all(in_flight);
      if (failure !== null) throw failure;
      fraction = 1;
      clear_checkpoint(source.key);
      return true;
    },
    apply() {
      report(true);
      write_stream(wb, { stage: 'done', resume_rows: 0, seconds_left: null });
    },
    failed(message) {
      report(true);
      write_stream(wb, { stage: 'failed', message, resume_rows: load_checkpoint(source.key)?.rows ?? 0 });
    },
  });
}

/** Stops the import in flight; what the server answered is kept as the point to resume from. */
export function cancel_stream(wb: Workbench): void {
  cancel_request(wb, insert_part, { channel: IMPORT_CHANNEL });
  const source = prepared.get(wb.store);
  write_stream(wb, { stage: 'cancelled', seconds_left: null, resume_rows: source ? (load_checkpoint(source.key)?.rows ?? 0) : 0 });
}

/** Leaves the streamed import (its checkpoint is kept) and returns to the editor. */
export function close_stream(wb: Workbench): void {
  cancel_request(wb, insert_part, { channel: IMPORT_CHANNEL });
  prepared.delete(wb.store);
  wb.store.write(insert_part, { stream: null, import_source_name: '', import_notice: '' });
}

/** The refused rows as a file of the source's format (CSV with its header, or JSON Lines), to fix and import again. */
export function refused_rows_file(wb: Workbench): { name: string; text: string } | null {
  const source = prepared.get(wb.store);
  if (!source || source.refused_text.length === 0) return null;
  const lines = source.format === 'csv' ? [source.header, ...source.refused_text] : source.refused_text;
  const extension = source.format === 'csv' ? 'csv' : 'jsonl';
  const base = source.file.name.replace(/\.[^.]*$/, '');
  return { name: `${base}.refused.${extension}`, text: `${lines.join('\n')}\n` };
}

/** Saves the refused rows through the browser's download. */
export function save_refused_rows(wb: Workbench): void {
  const file = refused_rows_file(wb);
  if (!file) return;
  const url = URL.createObjectURL(new Blob([file.text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
