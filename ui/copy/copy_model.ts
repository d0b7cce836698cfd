// Copying the current collection to the database of another saved connection: its definition (the
// settings the target refuses are left out and named), its tenants, and its objects with their ids,
// vectors and tenants. The objects go the way of an export and a streamed import: each page read through
// the listing's cursor is written as the export's JSON Lines and read back by the import's line reader
// into the objects of a batch. After each batch the target answered, the point reached is kept in local
// storage, from which a cancelled or failed copy resumes; at the end the object counts of both sides are
// compared, tenant by tenant.

import { call_database, call_database_json, type DatabaseCaller } from '../database/client.ts';
import { bind_connection, type Connection } from '../database/connection.ts';
import { BATCH_OBJECTS_PATH, GRAPHQL_PATH, listing_path, SCHEMA_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query, type CountTarget } from '../database/queries.ts';
import { collection_name, schema_collections, type CollectionDefinition, type ObjectRecord, type TenantEntry } from '../database/records.ts';
import { read_batch_refusals, read_counts, read_graphql, read_listing, read_schema, read_tenants } from '../database/replies.ts';
import { json_line_row, RecordSplitter, is_unread } from '../insert/chunks.ts';
import { EXPORT_PAGE_SIZE } from '../objects/export.ts';
import { export_object, jsonl_line } from '../objects/export_format.ts';
import { current_name } from '../state/derived.ts';
import { cancel_request, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { read_keys } from '../connection/keyring.ts';
import type { SavedConnection } from '../connection/saved.ts';
import { saved_part } from '../connection/saved_state.ts';
import { connected_saved } from '../connection/saved_model.ts';
import { copy_part, type CopyCount, type CopyRun, type CopyState } from './copy_state.ts';

const COPY_CHANNEL = 'copy';
/** Tenants created on the target per request. */
const TENANTS_PER_REQUEST = 100;

/** Where a copy has got to: the tenant being copied (by its place in the list), the last id the target took, the objects copied. */
interface CopyPoint {
  tenant: number;
  after: string;
  copied: number;
}

const point_key = (source: string, collection: string, target: string): string => `kestrin-ui-copy:${source}|${collection}|${target}`;

function load_point(key: string): CopyPoint | null {
  try {
    const value = JSON.parse(globalThis.localStorage?.getItem(key) ?? 'null') as CopyPoint | null;
    return value && typeof value.tenant === 'number' && typeof value.after === 'string' && typeof value.copied === 'number' ? value : null;
  } catch {
    return null;
  }
}

function keep_point(key: string, point: CopyPoint | null): void {
  try {
    if (point) globalThis.localStorage?.setItem(key, JSON.stringify(point));
    else globalThis.localStorage?.removeItem(key);
  } catch {
    // Storage refused: the copy goes on, it only cannot resume.
  }
}

/** The saved connections a collection may be copied to: every one but the connected database's. */
export function copy_targets(wb: Workbench): SavedConnection[] {
  const saved = wb.store.read(saved_part);
  const here = connected_saved(saved, session(wb).connection);
  return saved.saved_connections.filter((entry) => entry !== here);
}

export function choose_copy_target(wb: Workbench, change: Partial<Pick<CopyState, 'copy_target' | 'copy_key'>>): void {
  wb.store.write(copy_part, change);
}

/** The point a copy of the current collection to the chosen target can resume from; none when it starts afresh. */
export function resumable(wb: Workbench): CopyPoint | null {
  const connection = session(wb).connection;
  const collection = current_name(session(wb));
  const target = wb.store.read(copy_part).copy_target;
  return connection && collection !== '' && target !== '' ? load_point(point_key(connection.base_url, collection, target)) : null;
}

/** The definition to create on the target: as the source has it, without what only the source's nodes decide. */
function transferable(definition: CollectionDefinition): CollectionDefinition {
  const copy: CollectionDefinition = { ...definition };
  delete copy.shardingConfig;
  return copy;
}

/** Settings a target may refuse (fewer nodes, another set of modules), left out one after another until it accepts. */
const OPTIONAL_SETTINGS: readonly { name: string; drop(definition: CollectionDefinition): CollectionDefinition | null }[] = [
  {
    name: 'replication factor',
    drop: (d) => ((d.replicationConfig as { factor?: number } | undefined)?.factor ?? 1) > 1 ? { ...d, replicationConfig: { ...(d.replicationConfig as object), factor: 1 } } : null,
  },
  { name: 'module settings', drop: (d) => (d.moduleConfig !== undefined ? (({ moduleConfig: _, ...rest }) => rest)(d) : null) },
];

const activity = (tenant: TenantEntry): string => (tenant.active ? 'ACTIVE' : 'INACTIVE');
const count_targets = (collection: string, tenants: readonly string[]): CountTarget[] =>
  tenants.map((tenant) => (tenant === '' ? { collection } : { collection, tenant }));

/** The objects of each target: one count request; null for a count that could not be read. */
async function count_objects(read: <T>(path: string, body: unknown, reader: (value: unknown) => T) => Promise<T>, targets: CountTarget[]): Promise<(number | null)[]> {
  if (targets.length === 0) return [];
  const document = await read(GRAPHQL_PATH, { query: counts_query(targets) }, read_graphql);
  return read_counts(document, targets.map((_, n) => count_alias(n)));
}

/** The objects of a page of the listing as a batch's objects: through the export's JSON Lines and the import's line reader. */
function batch_objects(page: readonly ObjectRecord[], collection: string, tenant: string): Record<string, unknown>[] {
  const splitter = new RecordSplitter('lines');
  const records = [...splitter.push(page.map((object) => jsonl_line(export_object(object, collection, tenant))).join('')), ...splitter.end()];
  return records.map(json_line_row).map((row) => {
    if (is_unread(row)) throw new Error(`An object of ${collection} could not be read: ${row.message}`);
    const object: Record<string, unknown> = { class: collection, id: row.id, properties: row.properties };
    if (row.vector !== undefined) object.vector = row.vector;
    if (row.vectors !== undefined) object.vectors = row.vectors;
    if (tenant !== '') object.tenant = tenant;
    return object;
  });
}

/**
 * Copies the current collection to the chosen saved connection, from the point kept when `resume`. The
 * target's keys are those the keyring keeps for it (desktop program), or the key typed for this copy.
 */
export async function start_copy(wb: Workbench, { resume }: { resume: boolean }): Promise<void> {
  const { copy_target, copy_key, copying } = wb.store.read(copy_part);
  const source = session(wb).connection;
  const collection = current_name(session(wb));
  const entry = wb.store.read(saved_part).saved_connections.find((other) => other.id === copy_target);
  if (copying || !source || collection === '' || !entry) return;
  const key = point_key(source.base_url, collection, entry.id);
  const from = resume ? load_point(key) : null;
  let run: CopyRun = { stage: 'running', collection, target_name: entry.name, phase: 'Reading the definition', copied: from?.copied ?? 0, total: null, refused: 0, left_out: [], counts: [], message: '' };
  const show = (change: Partial<CopyRun>) => {
    run = { ...run, ...change };
    wb.store.write(copy_part, { copy_run: run });
  };
  await run_request(wb, {
    part: copy_part,
    channel: COPY_CHANNEL,
    busy: 'copying',
    failure: 'The copy failed',
    start: { copy_run: run },
    async work(db) {
      let api_key = copy_key.trim();
      if (api_key === '' && entry.remember_key && is_native_shell()) api_key = (await read_keys(entry.id)).api_key;
      const target: Connection = bind_connection({ endpoint_text: entry.endpoint_text, connection_type: entry.connection_type, api_key, ca_file: entry.ca_file });
      // The target gets no provider key: every object carries its vectors.
      const caller: DatabaseCaller = { fetch: wb.fetch, provider: () => ({ provider_api_key: '', provider_base_url: '' }) };
      const on_target = <T,>(request: { method?: 'POST'; path: string; body?: unknown }, read: (value: unknown) => T) =>
        call_database_json(caller, target, { ...request, signal: db.run.signal }, read);
      const send_target = (request: { method: 'POST' | 'PUT'; path: string; body: unknown }) => call_database(caller, target, { ...request, signal: db.run.signal });

      const definition = await source_definition(db, collection);
      const on_target_now = schema_collections(await on_target({ path: SCHEMA_PATH }, read_schema)).some((c) => collection_name(c) === collection);
      if (!on_target_now) {
        if (from) keep_point(key, null);
        show({ phase: 'Creating the collection', copied: 0, left_out: await create_on_target(send_target, transferable(definition)) });
      } else if (!from) {
        throw new Error(`${entry.name} already has a collection ${collection}: delete it there first, or resume a copy that was cancelled.`);
      }
      const point = on_target_now ? from : null;

      // Tenants: every tenant is created with its activity; the objects of the active ones are copied.
      const multi_tenant = (definition.multiTenancyConfig as { enabled?: boolean } | undefined)?.enabled === true;
      let tenants = [''];
      if (multi_tenant) {
        show({ phase: 'Creating the tenants' });
        const listed = await db.json({ path: tenants_path(collection) }, read_tenants);
        const present = new Set((await on_target({ path: tenants_path(collection) }, read_tenants)).map((t) => t.name));
        const missing = listed.filter((t) => !present.has(t.name));
        for (let i = 0; i < missing.length; i += TENANTS_PER_REQUEST) {
          await send_target({ method: 'POST', path: tenants_path(collection), body: missing.slice(i, i + TENANTS_PER_REQUEST).map((t) => ({ name: t.name, activityStatus: activity(t) })) });
        }
        tenants = listed.filter((t) => t.active).map((t) => t.name);
      }
      const source_read = <T,>(path: string, body: unknown, read: (value: unknown) => T) => db.json({ method: 'POST', path, body }, read);
      const totals = await count_objects(source_read, count_targets(collection, tenants)).catch(() => null);
      show({ phase: 'Copying the objects', total: totals && !totals.includes(null) ? totals.reduce<number>((sum, n) => sum + (n ?? 0), 0) : null });

      let copied = point?.copied ?? 0;
      let refused = 0;
      for (let t = point?.tenant ?? 0; t < tenants.length; t++) {
        const tenant = tenants[t]!;
        let after = point && t === point.tenant ? point.after : '';
        for (;;) {
          const page = await db.json({ path: listing_path(collection, EXPORT_PAGE_SIZE, { after, tenant, include: 'vector' }) }, read_listing);
          if (page.length === 0) break;
          const objects = batch_objects(page, collection, tenant);
          const refusals = read_batch_refusals(await on_target({ method: 'POST', path: BATCH_OBJECTS_PATH, body: { objects } }, (value) => value));
          const refused_here = refusals.filter((refusal) => refusal !== null);
          if (refused_here.length > 0 && refused === 0) show({ message: `The target refused an object: ${refused_here[0]}` });
          refused += refused_here.length;
          copied += objects.length - refused_here.length;
          after = String(objects.at(-1)!.id);
          keep_point(key, { tenant: t, after, copied });
          show({ copied, refused });
          if (page.length < EXPORT_PAGE_SIZE) break;
        }
        keep_point(key, { tenant: t + 1, after: '', copied });
      }

      show({ phase: 'Comparing the counts' });
      const target_read = <T,>(path: string, body: unknown, read: (value: unknown) => T) => on_target({ method: 'POST', path, body }, read);
      const targets = count_targets(collection, tenants);
      const [on_source, on_copy] = await Promise.all([count_objects(source_read, targets), count_objects(target_read, targets)]);
      const counts: CopyCount[] = tenants.map((tenant, i) => ({ tenant, source: on_source[i] ?? null, target: on_copy[i] ?? null }));
      keep_point(key, null);
      return { copied, refused, counts };
    },
    apply({ copied, refused, counts }) {
      const equal = counts.every((c) => c.source !== null && c.source === c.target);
      show({
        stage: 'done',
        phase: '',
        copied,
        refused,
        counts,
        message: equal ? `Copied ${copied} objects to ${entry.name}: the counts match.` : `Copied ${copied} objects to ${entry.name}, but the counts differ${refused > 0 ? ` (${refused} refused)` : ''}.`,
      });
    },
    failed(message) {
      show({ stage: 'failed', message: `${message}${load_point(key) ? ' Resume goes on from the last object the target took.' : ''}` });
    },
  });
}

async function source_definition(db: RunContext, collection: string): Promise<CollectionDefinition> {
  const found = schema_collections(await db.json({ path: SCHEMA_PATH }, read_schema)).find((c) => collection_name(c) === collection);
  if (!found) throw new Error(`${collection} is no longer on the connected database.`);
  return found;
}

/** Creates the collection on the target, leaving out the settings it refuses; yields their names. */
async function create_on_target(send: (request: { method: 'POST'; path: string; body: unknown }) => Promise<unknown>, definition: CollectionDefinition): Promise<string[]> {
  const left_out: string[] = [];
  let attempt = definition;
  let refusal: unknown = null;
  for (const setting of [null, ...OPTIONAL_SETTINGS]) {
    if (setting) {
      const without = setting.drop(attempt);
      if (without === null) continue;
      attempt = without;
      left_out.push(setting.name);
    }
    try {
      await send({ method: 'POST', path: SCHEMA_PATH, body: attempt });
      return left_out;
    } catch (failure) {
      // Only a refusal of the definition (422) is worth another try without a setting.
      if (!/\b422\b/.test(failure instanceof Error ? failure.message : String(failure))) throw failure;
      refusal = failure;
    }
  }
  throw refusal;
}

/** Stops the copy; what the target took is kept as the point to resume from. */
export function cancel_copy(wb: Workbench): void {
  cancel_request(wb, copy_part, { channel: COPY_CHANNEL, busy: 'copying' });
  const run = wb.store.read(copy_part).copy_run;
  if (run) wb.store.write(copy_part, { copy_run: { ...run, stage: 'cancelled', message: 'Copy cancelled: Resume goes on from the last object the target took.' } });
}
