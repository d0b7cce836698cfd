// What the workbench learns about a database after connecting, without holding up the rail: the
// server's version and modules (GET /v1/meta), and the object count of every collection (per tenant for a
// multi-tenant one), asked in one GraphQL Aggregate request. A failure leaves the details blank; only a
// refusal of the server information (403) is shown, in the server's words.

import { call_database_json, send_request } from '../database/client.ts';
import type { Connection } from '../database/connection.ts';
import { GRAPHQL_PATH, META_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query, type CountTarget } from '../database/queries.ts';
import { read_counts, read_graphql, read_meta, read_tenants, reply_message } from '../database/replies.ts';
import { is_abort, start_run, type Run } from '../database/runs.ts';
import { is_multi_tenant } from '../schema/vectors.ts';
import { collection_name, collections } from '../state/derived.ts';
import type { ObjectCount, SchemaDocument } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { status_message } from '../transport/failure.ts';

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
      wb.store.update({ server_info_error: reply_message(text) ?? status_message(reply) });
      return;
    }
    if (!reply.ok) return;
    wb.store.update({ server_info: read_meta(JSON.parse(text)) });
  } catch {
    // The version stays blank: the connection itself works, and the status says so.
  }
}

/** The active tenants of a multi-tenant collection, or null when they could not be read. */
async function active_tenants(wb: Workbench, connection: Connection, name: string, run: Run): Promise<string[] | null> {
  try {
    const list = await call_database_json(wb, connection, { path: tenants_path(name), signal: run.signal }, read_tenants);
    return list.filter((t) => t.active).map((t) => t.name);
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

async function load_object_counts(wb: Workbench, connection: Connection, document: SchemaDocument, run: Run): Promise<void> {
  const list = collections({ loaded_schema: document }).filter((c) => GRAPHQL_NAME.test(collection_name(c)));
  if (list.length === 0) return;
  // The counts wait for the rail: asked at once, their reply would be read in the middle of drawing it.
  await after_paint();
  if (!run.current()) return;
  try {
    const tenants = await Promise.all(list.map((c) => (is_multi_tenant(c) ? active_tenants(wb, connection, collection_name(c), run) : undefined)));
    const targets: CountTarget[] = [];
    list.forEach((c, i) => {
      const names = tenants[i];
      if (names === undefined) targets.push({ collection: collection_name(c) });
      else for (const tenant of names ?? []) targets.push({ collection: collection_name(c), tenant });
    });
    let counts: (number | null)[] = [];
    if (targets.length > 0) {
      const body = { query: counts_query(targets) };
      const reply = await call_database_json(wb, connection, { method: 'POST', path: GRAPHQL_PATH, body, signal: run.signal }, read_graphql);
      counts = read_counts(reply, targets.map((_, n) => count_alias(n)));
    }
    if (!run.current()) return;
    wb.store.update({ object_counts: count_records(list.map(collection_name), tenants, targets, counts) });
  } catch {
    // Counts stay blank.
  }
}

/** The counts by collection; a multi-tenant one also by tenant, its total the sum of the tenants counted. */
function count_records(
  names: string[],
  tenants: (string[] | null | undefined)[],
  targets: CountTarget[],
  counts: (number | null)[],
): Record<string, ObjectCount> {
  const records: Record<string, ObjectCount> = {};
  names.forEach((name, i) => {
    const own = tenants[i];
    // A multi-tenant collection without tenants holds no objects.
    records[name] = own === undefined ? { total: null } : { total: own?.length === 0 ? 0 : null, tenants: {} };
  });
  targets.forEach(({ collection, tenant }, n) => {
    const record = records[collection]!;
    const count = counts[n] ?? null;
    if (tenant === undefined) {
      record.total = count;
      return;
    }
    (record.tenants as Record<string, number | null>)[tenant] = count;
    if (count !== null) record.total = (record.total ?? 0) + count;
  });
  return records;
}
