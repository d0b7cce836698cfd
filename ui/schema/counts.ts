// The object count texts of the rail and the Overview cards.

import { useRef } from 'preact/hooks';
import { use_batches } from '../widgets/batches.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import type { ObjectCount, ObjectCounts } from './object_counts.ts';

/**
 * How many entries of a list of `length` show their counts yet: none in the task that brings the counts,
 * then a batch more per task, so that no task draws thousands of counts and the page takes input between.
 */
export function use_counted(counts: ObjectCounts | null, length: number): number {
  // The batches start over with the counts of a connect, not when an opened collection adds its count.
  const first = useRef<ObjectCounts | null>(null);
  if (counts === null || first.current === null) first.current = counts;
  return use_batches(first.current, counts === null ? 0 : length, 0);
}

/** The count entry `i` of a list shows: none until the batches (`counted`, see use_counted) reach it. */
export function shown_count(counts: ObjectCounts | null, counted: number, i: number, collection: CollectionDefinition): ObjectCount | undefined {
  return i < counted ? counts?.[collection_name(collection)] : undefined;
}

/**
 * What the counts of the entries from `start` to `end` are drawn from (the inputs of a group, see Groups):
 * they change only when the batches reach those entries.
 */
export function count_inputs(counts: ObjectCounts | null, counted: number, start: number, end: number): readonly unknown[] {
  const shown = Math.min(Math.max(counted, start), end) - start;
  return [shown > 0 ? counts : null, shown];
}

/** One formatter for every count: thousands of counts each asking a new one would make much garbage. */
const GROUPED = new Intl.NumberFormat('en-US');

const objects = (n: number): string => `${GROUPED.format(n)} ${n === 1 ? 'object' : 'objects'}`;
const tenants = (n: number, kind: string): string => `${GROUPED.format(n)} ${kind}${n === 1 ? 'tenant' : 'tenants'}`;

/**
 * "1,234 objects"; empty while unknown or when it could not be read. A multi-tenant collection's count says
 * what it leaves out: "7 objects · 1 inactive tenant not counted"; a sum missing a failed tenant reads
 * "at least …"; a collection with more active tenants than a connect counts reads "40 active tenants,
 * counted when opened". A number shows only when a tenant was counted, or when none was left out.
 */
export function count_text(count: ObjectCount | undefined): string {
  if (count === undefined) return '';
  if (count.tenants === undefined) return count.total === null ? '' : objects(count.total);
  let failed = 0;
  let counted = 0;
  for (const tenant in count.tenants) {
    if (count.tenants[tenant] === null) failed++;
    else counted++;
  }
  const inactive = count.inactive ?? 0;
  const deferred = count.deferred ?? 0;
  const parts: string[] = [];
  if (counted > 0 || failed + inactive + deferred === 0) parts.push(`${failed > 0 ? 'at least ' : ''}${objects(count.total ?? 0)}`);
  if (failed > 0) parts.push(`${tenants(failed, '')} could not be counted`);
  if (deferred > 0) parts.push(`${tenants(deferred, 'active ')}, counted when opened`);
  if (inactive > 0) parts.push(`${tenants(inactive, 'inactive ')} not counted`);
  return parts.join(' · ');
}

/** The counts of a multi-tenant collection's tenants, "acme: 12"; "acme: count failed" where it failed. */
export function tenant_count_texts(count: ObjectCount | undefined): string[] {
  return Object.entries(count?.tenants ?? {}).map(([tenant, n]) => `${tenant}: ${n === null ? 'count failed' : GROUPED.format(n)}`);
}
