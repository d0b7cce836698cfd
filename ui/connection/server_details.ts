// What the workbench learns about a database after connecting, without holding up the rail: the
// server's version and modules (GET /v1/meta), and the object count of every collection (per active tenant
// for a multi-tenant one, up to a bound), asked in one GraphQL Aggregate request; a multi-tenant collection
// over the bound is counted when it is opened. A failure leaves the details blank; only a refusal of the
// server information (403) is shown, in the server's words.

import { call_database_json, send_request } from '../database/client.ts';
import type { Connection } from '../database/connection.ts';
import { GRAPHQL_PATH, META_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query, type CountTarget } from '../database/queries.ts';
import { read_counts, read_graphql, read_meta, read_tenants } from '../database/replies.ts';
import { is_abort, start_run, type Run } from '../database/runs.ts';
import { is_multi_tenant } from '../schema/vectors.ts';
import { collection_name, collections } from '../state/derived.ts';
import type { CollectionDefinition, ObjectCount, SchemaDocument, TenantEntry } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { server_message, status_message } from '../transport/failure.ts';

/** Names the GraphQL schema has a field for; other collections cannot be counted there. */
const GRAPHQL_NAME = /^[_A-Za-z][_0-9A-Za-z]*$/;

/** Loads the server information and the counts of the connected database; each shows when it arrives. */
export function load_server_details(wb: Workbench, connection: Connection, document: SchemaDocument): void {
  void load_server_info(wb, connection, start_run(wb, 'server-info'));
  void load_object_counts(wb, connection, document, start_run(wb, 'object-counts'));
}

async function load_server_info(wb: Workbench, connection: Connection, run: Run): Promise<void> {
  try {
    const reply = await send_request(wb, connection, { path: META_PATH, signal: run.signal });
    const text = await reply.text();
    if (!run.current()) return;
    if (reply.status === 403) {
      wb.store.update({ server_info_error: server_message(text) ?? status_message(reply) });
      return;
    }
    if (!reply.ok) return;
    wb.store.update({ server_info: read_meta(JSON.parse(text)) });
  } catch {
    // The version stays blank: the connection itself works, and the status says so.
  }
}

/** The tenants of a multi-tenant collection, or null when they could not be read. */
async function tenant_list(wb: Workbench, connection: Connection, name: string, run: Run): Promise<TenantEntry[] | null> {
  try {
    return await call_database_json(wb, connection, { path: tenants_path(name), signal: run.signal }, read_tenants);
  } catch (failure) {
    if (is_abort(failure)) throw failure;
    return null;
  }
}

/** Resolves once the page has painted the frame after this task (the rail of a new schema), or after a
    second when no frame comes (a page in a hidden tab draws none). */
function after_paint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') return void setTimeout(resolve, 0);
    const timer = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

/**
 * The active tenants a connect counts, over all collections: counting a tenant loads its shard on the
 * server. A multi-tenant collection whose active tenants do not fit in what is left is counted when it is
 * opened; one that fits is counted whole, so that no total of a connect leaves out active tenants.
 */
export const CONNECT_TENANT_COUNTS = 20;
/** Tenants counted per request when an opened collection is counted. */
const OPEN_COUNT_BATCH = 100;

/** Asks the counts of `targets` in one request; null for a target that failed. */
async function count_targets(wb: Workbench, connection: Connection, targets: readonly CountTarget[], run: Run): Promise<(number | null)[]> {
  if (targets.length === 0) return [];
  const body = { query: counts_query(targets) };
  const reply = await call_database_json(wb, connection, { method: 'POST', path: GRAPHQL_PATH, body, signal: run.signal }, read_graphql);
  return read_counts(reply, targets.map((_, n) => count_alias(n)));
}

/**
 * A multi-tenant collection's count from its tenants and the counts of its active ones, in their order;
 * `counts` null: the active tenants are left to count when the collection is opened.
 */
export function tenant_count(tenants: readonly TenantEntry[], counts: readonly (number | null)[] | null): ObjectCount {
  const active = tenants.filter((t) => t.active);
  const inactive = tenants.length - active.length;
  if (counts === null) return { total: null, tenants: {}, inactive, deferred: active.length };
  const record: Record<string, number | null> = {};
  let total = 0;
  active.forEach((t, i) => {
    const count = counts[i] ?? null;
    record[t.name] = count;
    total += count ?? 0;
  });
  return { total, tenants: record, inactive };
}

async function load_object_counts(wb: Workbench, connection: Connection, document: SchemaDocument, run: Run): Promise<void> {
  const list = collections({ loaded_schema: document }).filter((c) => GRAPHQL_NAME.test(collection_name(c)));
  if (list.length === 0) return;
  // The counts wait for the rail: asked at once, their reply would be read in the middle of drawing it.
  await after_paint();
  if (!run.current()) return;
  try {
    const tenants = await Promise.all(list.map((c) => (is_multi_tenant(c) ? tenant_list(wb, connection, collection_name(c), run) : undefined)));
    // What each collection asks, all in one request: nothing for a multi-tenant one left for later (null).
    let budget = CONNECT_TENANT_COUNTS;
    const asked = list.map((c, i): CountTarget[] | null => {
      const name = collection_name(c);
      const own = tenants[i];
      if (own === undefined) return [{ collection: name }];
      const active = (own ?? []).filter((t) => t.active);
      if (own === null || active.length > budget) return null;
      budget -= active.length;
      return active.map((t) => ({ collection: name, tenant: t.name }));
    });
    const counts = await count_targets(wb, connection, asked.flatMap((a) => a ?? []), run);
    if (!run.current()) return;
    const records: Record<string, ObjectCount> = {};
    let at = 0;
    list.forEach((c, i) => {
      const own = tenants[i];
      const mine = asked[i] ?? null;
      const found = mine === null ? null : counts.slice(at, (at += mine.length));
      // A tenant list that could not be read leaves the count blank.
      records[collection_name(c)] = own === undefined ? { total: found?.[0] ?? null } : own === null ? { total: null } : tenant_count(own, found);
    });
    wb.store.update({ object_counts: records });
  } catch {
    // Counts stay blank.
  }
}

/**
 * Counts a multi-tenant collection when it is opened, if the connect left its tenants for later. Its tenants
 * are read again (they may have changed since), and counted a hundred per request.
 */
export async function count_opened_collection(wb: Workbench, collection: CollectionDefinition): Promise<void> {
  const state = wb.store.get();
  const name = collection_name(collection);
  const connection = state.connection;
  if (!connection || !is_multi_tenant(collection) || !(state.object_counts?.[name]?.deferred)) return;
  const run = start_run(wb, `object-counts/${name}`);
  let record: ObjectCount;
  try {
    const tenants = await tenant_list(wb, connection, name, run);
    if (tenants === null) return;
    const targets = tenants.filter((t) => t.active).map((t) => ({ collection: name, tenant: t.name }));
    const counts: (number | null)[] = [];
    for (let from = 0; from < targets.length; from += OPEN_COUNT_BATCH) {
      const batch = targets.slice(from, from + OPEN_COUNT_BATCH);
      counts.push(...(await count_targets(wb, connection, batch, run).catch((failure: unknown) => {
        if (is_abort(failure)) throw failure;
        return batch.map(() => null);
      })));
      if (!run.current()) return;
    }
    record = tenant_count(tenants, counts);
  } catch {
    return;
  }
  if (!run.current()) return;
  wb.store.update((s) => (s.object_counts === null ? {} : { object_counts: { ...s.object_counts, [name]: record } }));
}
