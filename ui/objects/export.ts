// Exporting objects as JSON Lines or CSV: the list shown, or the whole collection read page by page
// through the listing's cursor. What an export writes is fixed when it starts, as one value.

import { GRAPHQL_PATH, listing_path, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query } from '../database/queries.ts';
import type { ObjectRecord } from '../database/records.ts';
import { read_counts, read_graphql, read_listing, read_tenants } from '../database/replies.ts';
import { current_collection, current_name } from '../state/derived.ts';
import { cancel_request, is_abort, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant, multi_tenant_collection } from '../tenants/tenants.ts';
import { save_file, type SaveFile } from './download.ts';
import { collection_columns, format_rows, object_row, property_columns, type ExportFormat, type ObjectRow } from './export_format.ts';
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

/** Reads the objects a whole-collection export writes, with what it read and what it could not. */
async function read_collection(wb: Workbench, db: RunContext, query: ExportQuery): Promise<{ rows: ObjectRow[]; source: string; skipped: string } | null> {
  const rows: ObjectRow[] = [];
  let source = '';
  let skipped = '';
  const { tenants, each, inactive } = await export_sources(db, query);
  if (!db.run.current()) return null;
  if (each) {
    source = ` from ${tenants.length} ${tenants.length === 1 ? 'tenant' : 'tenants'}`;
    if (inactive > 0) skipped = `; ${inactive} inactive ${inactive === 1 ? 'tenant was' : 'tenants were'} not exported`;
  }
  const counted = await export_total(db, query.collection, tenants);
  if (!db.run.current()) return null;
  wb.store.write(objects_part, { export_progress: { done: 0, total: counted } });
  for (const tenant of tenants) {
    let after = '';
    for (;;) {
      const page = await db.json({ path: listing_path(query.collection, EXPORT_PAGE_SIZE, { after, tenant }) }, read_listing);
      if (!db.run.current()) return null;
      for (const object of page) rows.push(each ? { ...object_row(object), tenant } : object_row(object));
      wb.store.write(objects_part, { export_progress: { done: rows.length, total: counted } });
      const last = page.at(-1);
      if (page.length < EXPORT_PAGE_SIZE || !last) break;
      after = object_row(last).id;
    }
  }
  return { rows, source, skipped };
}

/**
 * Exports the list shown, or the whole collection read page by page through the listing's cursor, as
 * JSON Lines or CSV. The file is handed over only once every object is in it. The file of one tenant's
 * objects is named after the collection and the tenant; a multi-tenant collection with no tenant chosen
 * exports every active tenant, each object with its tenant.
 */
export function run_export(wb: Workbench, save: SaveFile = save_file): Promise<void> {
  const query = export_query(wb);
  if (query === null || wb.store.read(objects_part).exporting) return Promise.resolve();
  return run_request(wb, {
    part: objects_part,
    channel: EXPORT_CHANNEL,
    busy: 'exporting',
    start: { export_notice: '', export_progress: { done: 0, total: query.scope === 'result' ? query.shown.length : null } },
    failure: 'Export failed',
    async work(db) {
      const read = query.scope === 'result' ? { rows: query.shown.map(object_row), source: '', skipped: '' } : await read_collection(wb, db, query);
      if (read === null) return null;
      const columns = [...new Set([...collection_columns(current_collection(session(wb))), ...property_columns(read.rows)])];
      const text = format_rows(read.rows, query.format, { columns, spreadsheets: query.spreadsheets });
      const outcome = await save(query.file_name, text, query.format === 'csv' ? 'text/csv' : 'application/x-ndjson');
      return { outcome, count: read.rows.length, source: read.source, skipped: read.skipped };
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

/** Abandons the running export: nothing is saved. */
export function cancel_export(wb: Workbench): void {
  cancel_request(wb, objects_part, { channel: EXPORT_CHANNEL, busy: 'exporting' });
  wb.store.write(objects_part, { export_progress: null, export_notice: 'Export cancelled: no file was written.' });
}
