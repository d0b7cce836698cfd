// Exporting objects as JSON Lines or CSV: the list shown, or the whole collection read page by page
// through the listing's cursor and written to the file as it is read, so that memory stays bounded
// whatever the size of the collection. What an export writes is fixed when it starts, as one value.

import { NOT_CONNECTED_MESSAGE } from '../database/client.ts';
import { GRAPHQL_PATH, listing_path, SCHEMA_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query } from '../database/queries.ts';
import { collection_name, schema_collections, type CollectionDefinition, type ObjectRecord } from '../database/records.ts';
import { read_counts, read_graphql, read_listing, read_schema, read_tenants } from '../database/replies.ts';
import { current_collection, current_name } from '../state/derived.ts';
import { cancel_request, is_abort, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant, multi_tenant_collection } from '../tenants/tenants.ts';
import { open_save, type OpenSave, type SaveTarget } from './download.ts';
import {
  collection_columns, CSV_BOM, csv_header, csv_row, export_object, jsonl_line, object_row, property_columns, type ExportFormat, type ObjectRow,
} from './export_format.ts';
import { objects_part, type ExportScope, type ObjectsState } from './objects_state.ts';

const EXPORT_CHANNEL = 'export';
/** Objects read per request when the whole collection is exported. */
export const EXPORT_PAGE_SIZE = 500;

/** What one export writes, fixed when it starts. */
export interface ExportQuery {
  readonly collection: string;
  /** The chosen tenant; empty for none (a multi-tenant collection then exports every active tenant). */
  readonly tenant: string;
  readonly multi_tenant: boolean;
  readonly format: ExportFormat;
  readonly scope: ExportScope;
  readonly spreadsheets: boolean;
  /** The objects of the list shown, for an export of the result. */
  readonly shown: readonly ObjectRecord[];
  readonly file_name: string;
}

/** The export the view's part describes now; none without a current collection. */
export function export_query(wb: Workbench): ExportQuery | null {
  const state = wb.store.read(objects_part);
  const collection = current_name(session(wb));
  if (collection === '') return null;
  const tenant = chosen_tenant(wb);
  const format = state.export_format;
  return {
    collection,
    tenant,
    multi_tenant: multi_tenant_collection(session(wb)) !== null,
    format,
    scope: state.export_scope,
    spreadsheets: state.export_for_spreadsheets,
    shown: state.object_list,
    file_name: `${tenant === '' ? collection : `${collection}-${tenant}`}.${format}`,
  };
}

export function change_export(wb: Workbench, settings: Partial<Pick<ObjectsState, 'export_format' | 'export_scope' | 'export_for_spreadsheets'>>): void {
  wb.store.write(objects_part, settings);
}

const objects_text = (n: number): string => `${n} ${n === 1 ? 'object' : 'objects'}`;

/**
 * The tenants a whole-collection export reads: none to name for a collection without tenants (''), the
 * chosen one, or, with none chosen, every active tenant of a multi-tenant collection (`each`: its rows
 * carry their tenant), with the number of inactive ones, which cannot be read.
 */
async function export_sources(db: RunContext, query: ExportQuery): Promise<{ tenants: string[]; each: boolean; inactive: number }> {
  if (!query.multi_tenant || query.tenant !== '') return { tenants: [query.tenant], each: false, inactive: 0 };
  const list = await db.json({ path: tenants_path(query.collection) }, read_tenants);
  const tenants = list.filter((t) => t.active).map((t) => t.name);
  if (tenants.length === 0) throw new Error(`${query.collection} has no active tenant to export.`);
  return { tenants, each: true, inactive: list.length - tenants.length };
}

/** The objects of the tenants read, in one count request; null when a count could not be read. */
async function export_total(db: RunContext, name: string, tenants: readonly string[]): Promise<number | null> {
  const targets = tenants.map((tenant) => (tenant === '' ? { collection: name } : { collection: name, tenant }));
  try {
    const document = await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: counts_query(targets) } }, read_graphql);
    const counts = read_counts(document, targets.map((_, n) => count_alias(n)));
    return counts.includes(null) ? null : counts.reduce<number>((sum, n) => sum + (n ?? 0), 0);
  } catch (failure) {
    if (is_abort(failure)) throw failure;
    return null;
  }
}

/** How an export turns objects into text: the file's first text, and the text of each page of objects. */
interface Writer {
  /** The text before the first object, which may name the columns of the first page. */
  head(first: readonly ObjectRecord[], tenants: boolean): string;
  /** A page of objects of `tenant` ('' when the query names none); `each` when every row says its tenant. */
  page(objects: readonly ObjectRecord[], tenant: string, each: boolean): string;
}

/** `known`: the collection's property names, which a CSV file has as columns whether or not the first objects have them. */
function writer(query: ExportQuery, known: readonly string[]): Writer {
  if (query.format === 'jsonl') {
    return {
      head: () => '',
      page: (objects, tenant) => objects.map((object) => jsonl_line(export_object(object, query.collection, tenant))).join(''),
    };
  }
  let columns: string[] = [];
  let tenants = false;
  const row = (object: ObjectRecord, tenant: string, each: boolean): ObjectRow => (each ? { ...object_row(object), tenant } : object_row(object));
  return {
    // The collection's properties, and any the first objects have beyond them.
    head(first, with_tenants) {
      columns = [...new Set([...known, ...property_columns(first.map((object) => object_row(object)))])];
      tenants = with_tenants;
      return CSV_BOM + csv_header(columns, tenants);
    },
    page: (objects, tenant, each) => objects.map((object) => csv_row(row(object, tenant, each), columns, { tenants, spreadsheets: query.spreadsheets })).join(''),
  };
}

/** What an export wrote: the number of objects, where they came from and what it could not read. */
interface Written {
  count: number;
  source: string;
  skipped: string;
}

/**
 * Writes every object of the collection (of the tenants the query reads) to the target, page by page
 * through the listing's cursor, each page written as it arrives while the next one is read. Null once
 * the run is no longer current.
 */
async function write_collection(wb: Workbench, db: RunContext, query: ExportQuery, target: SaveTarget): Promise<Written | null> {
  const { tenants, each, inactive } = await export_sources(db, query);
  if (!db.run.current()) return null;
  const source = each ? ` from ${tenants.length} ${tenants.length === 1 ? 'tenant' : 'tenants'}` : '';
  const skipped = each && inactive > 0 ? `; ${inactive} inactive ${inactive === 1 ? 'tenant was' : 'tenants were'} not exported` : '';
  const total = await export_total(db, query.collection, tenants);
  if (!db.run.current()) return null;
  wb.store.write(objects_part, { export_progress: { done: 0, total } });
  // The CSV columns are the properties the collection has now: one added since the schema was loaded has its column too.
  const known = query.format === 'csv' ? collection_columns(await read_definition(db, query.collection)) : [];
  if (!db.run.current()) return null;
  const format = writer(query, known);
  const include = query.format === 'jsonl' ? 'vector' : '';
  const read = (tenant: string, after: string): Promise<ObjectRecord[]> => {
    const reading = db.json({ path: listing_path(query.collection, EXPORT_PAGE_SIZE, { after, tenant, include }) }, read_listing);
    // A page read ahead may be abandoned (a cancel, a failed write): its failure is not reported on its own.
    reading.catch(() => undefined);
    return reading;
  };
  let count = 0;
  let started = false;
  for (const tenant of tenants) {
    let next = read(tenant, '');
    for (;;) {
      const page = await next;
      if (!db.run.current()) return null;
      const last = page.at(-1);
      const more = page.length === EXPORT_PAGE_SIZE && last !== undefined;
      if (more) next = read(tenant, object_row(last).id);
      const text = (started ? '' : format.head(page, each)) + format.page(page, tenant, each);
      started = true;
      await target.write(text);
      if (!db.run.current()) return null;
      count += page.length;
      wb.store.write(objects_part, { export_progress: { done: count, total } });
      if (!more) break;
    }
  }
  if (!started) await target.write(format.head([], each));
  return { count, source, skipped };
}

/** The collection's definition as the server has it now; null when it is gone. */
async function read_definition(db: RunContext, name: string): Promise<CollectionDefinition | null> {
  const schema = await db.json({ path: SCHEMA_PATH }, read_schema);
  return schema_collections(schema).find((c) => collection_name(c) === name) ?? null;
}

/** Writes the list shown, as it was when the export started. */
async function write_shown(wb: Workbench, query: ExportQuery, target: SaveTarget): Promise<Written> {
  const format = writer(query, collection_columns(current_collection(session(wb))));
  await target.write(format.head(query.shown, false) + format.page(query.shown, query.tenant, false));
  return { count: query.shown.length, source: '', skipped: '' };
}

const MEDIA_TYPES: Record<ExportFormat, string> = { csv: 'text/csv', jsonl: 'application/x-ndjson' };

/**
 * Exports the list shown, or the whole collection read page by page through the listing's cursor, as
 * JSON Lines or CSV, writing each page to the chosen file as it arrives. The file is asked for first, in
 * the click; a file not finished (cancelled, failed) is dropped. The file of one tenant's objects is named
 * after the collection and the tenant; a multi-tenant collection with no tenant chosen exports every
 * active tenant, each object with its tenant. The export keeps the connection it started with: a refresh
 * or another connect meanwhile does not end it.
 */
export function run_export(wb: Workbench, open: OpenSave = open_save): Promise<void> {
  const query = export_query(wb);
  if (query === null || wb.store.read(objects_part).exporting) return Promise.resolve();
  const connection = session(wb).connection;
  const saving = connection ? open(query.file_name, MEDIA_TYPES[query.format]) : null;
  return run_request(wb, {
    part: objects_part,
    channel: EXPORT_CHANNEL,
    busy: 'exporting',
    connection: connection ?? undefined,
    any_connection: true,
    start: { export_notice: '', export_progress: { done: 0, total: query.scope === 'result' ? query.shown.length : null } },
    failure: 'Export failed',
    async work(db) {
      if (saving === null) throw new Error(NOT_CONNECTED_MESSAGE);
      const target = await saving;
      if (target === 'cancelled') return { outcome: target, count: 0, source: '', skipped: '' };
      try {
        const written = db.run.current() ? await (query.scope === 'result' ? write_shown(wb, query, target) : write_collection(wb, db, query, target)) : null;
        if (written === null || !db.run.current()) {
          await target.abort();
          return null;
        }
        return { outcome: await target.finish(), ...written };
      } catch (failure) {
        await target.abort();
        throw failure;
      }
    },
    apply(done) {
      if (done === null) return;
      const { outcome, count, source, skipped } = done;
      wb.store.write(objects_part, {
        export_notice: outcome === 'cancelled' ? 'Export cancelled: no file was written.' : `Exported ${objects_text(count)}${source} to ${query.file_name}${skipped}.`,
      });
    },
    failed: (message) => wb.store.write(objects_part, { export_notice: `Export failed, no file was written: ${message}` }),
    settled: () => wb.store.write(objects_part, { export_progress: null }),
  });
}

/** Abandons the running export: the unfinished file is dropped. */
export function cancel_export(wb: Workbench): void {
  cancel_request(wb, objects_part, { channel: EXPORT_CHANNEL, busy: 'exporting' });
  wb.store.write(objects_part, { export_progress: null, export_notice: 'Export cancelled: no file was written.' });
}
