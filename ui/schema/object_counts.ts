// The object count of every collection, learnt after a connect without holding up the rail: asked in one
// GraphQL Aggregate request (per active tenant for a multi-tenant collection, up to a bound); a
// multi-tenant collection over the bound is counted when it is opened. A failure leaves the counts blank.

import { GRAPHQL_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query, type CountTarget } from '../database/queries.ts';
import { collection_name, schema_collections, type CollectionDefinition, type SchemaDocument, type TenantEntry } from '../database/records.ts';
import { read_counts, read_graphql, read_tenants } from '../database/replies.ts';
import { drop_request, is_abort, run_request, type RunContext } from '../state/requests.ts';
import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';
import { is_multi_tenant } from './vectors.ts';

/**
 * A collection's object count: blank (null) when it could not be read. A multi-tenant one counts its active
 * tenants (`tenants`: each count, null where it failed; `total`: their sum) and says what it did not count.
 */
export interface ObjectCount {
  total: number | null;
  tenants?: Readonly<Record<string, number | null>>;
  /** Inactive tenants: their objects cannot be read until they are activated. */
  inactive?: number;
  /** Active tenants not counted yet: more than connect counts, they are counted when the collection is opened. */
  deferred?: number;
}

export type ObjectCounts = Readonly<Record<string, ObjectCount>>;

export interface CountsState {
  /** The object counts by collection name; none while they load. */
  object_counts: ObjectCounts | null;
}

export const counts_part = define_part<CountsState>('counts', () => ({ object_counts: null }));

/** Names the GraphQL schema has a field for; other collections cannot be counted there. */
const GRAPHQL_NAME = /^[_A-Za-z][_0-9A-Za-z]*$/;

/**
 * The active tenants a connect counts, over all collections: counting a tenant loads its shard on the
 * server. A multi-tenant collection whose active tenants do not fit in what is left is counted when it is
 * opened; one that fits is counted whole, so that no total of a connect leaves out active tenants.
 */
export const CONNECT_TENANT_COUNTS = 20;
/** Tenants counted per request when an opened collection is counted. */
const OPEN_COUNT_BATCH = 100;

/** The tenants of a multi-tenant collection, or null when they could not be read. */
async function tenant_list(db: RunContext, name: string): Promise<TenantEntry[] | null> {
  try {
    return await db.json({ path: tenants_path(name) }, read_tenants);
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

/** Asks the counts of `targets` in one request; null for a target that failed. */
async function count_targets(db: RunContext, targets: readonly CountTarget[]): Promise<(number | null)[]> {
  if (targets.length === 0) return [];
  const reply = await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: counts_query(targets) } }, read_graphql);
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

/** Counts the collections of a connect's schema (none after a failed connect); the counts show all at once when they arrive. */
export function load_object_counts(wb: Workbench, document: SchemaDocument | null): Promise<void> {
  drop_request(wb, counts_part);
  wb.store.write(counts_part, { object_counts: null });
  const list = schema_collections(document).filter((c) => GRAPHQL_NAME.test(collection_name(c)));
  if (list.length === 0) return Promise.resolve();
  return run_request(wb, {
    part: counts_part,
    // Counts that cannot be read stay blank.
    failed: () => undefined,
    async work(db) {
      // The counts wait for the rail: asked at once, their reply would be read in the middle of drawing it.
      await after_paint();
      if (!db.run.current()) return null;
      const tenants = await Promise.all(list.map((c) => (is_multi_tenant(c) ? tenant_list(db, collection_name(c)) : undefined)));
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
      const counts = await count_targets(db, asked.flatMap((a) => a ?? []));
      const records: Record<string, ObjectCount> = {};
      let at = 0;
      list.forEach((c, i) => {
        const own = tenants[i];
        const mine = asked[i] ?? null;
        const found = mine === null ? null : counts.slice(at, (at += mine.length));
        // A tenant list that could not be read leaves the count blank.
        records[collection_name(c)] = own === undefined ? { total: found?.[0] ?? null } : own === null ? { total: null } : tenant_count(own, found);
      });
      return records;
    },
    apply: (records) => {
      if (records) wb.store.write(counts_part, { object_counts: records });
    },
  });
}

/**
 * Counts a multi-tenant collection when it is opened, if the connect left its tenants for later. Its tenants
 * are read again (they may have changed since), and counted a hundred per request.
 */
export function count_opened_collection(wb: Workbench, collection: CollectionDefinition): Promise<void> {
  const name = collection_name(collection);
  if (!is_multi_tenant(collection) || !wb.store.read(counts_part).object_counts?.[name]?.deferred) return Promise.resolve();
  return run_request(wb, {
    part: counts_part,
    channel: name,
    failed: () => undefined,
    async work(db) {
      const tenants = await tenant_list(db, name);
      if (tenants === null) return null;
      const targets = tenants.filter((t) => t.active).map((t) => ({ collection: name, tenant: t.name }));
      const counts: (number | null)[] = [];
      for (let from = 0; from < targets.length; from += OPEN_COUNT_BATCH) {
        const batch = targets.slice(from, from + OPEN_COUNT_BATCH);
        counts.push(...(await count_targets(db, batch).catch((failure: unknown) => {
          if (is_abort(failure)) throw failure;
          return batch.map(() => null);
        })));
        if (!db.run.current()) return null;
      }
      return tenant_count(tenants, counts);
    },
    apply: (record) => {
      if (record) wb.store.write(counts_part, (s) => (s.object_counts === null ? {} : { object_counts: { ...s.object_counts, [name]: record } }));
    },
  });
}
