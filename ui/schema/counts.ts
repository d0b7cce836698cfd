// The object count texts of the rail and the Overview cards.

import { use_batches } from '../frame/batches.ts';
import { collection_name } from '../state/derived.ts';
import type { CollectionDefinition, ObjectCount, WorkbenchState } from '../state/state.ts';

/**
 * How many entries of a list of `length` show their counts yet: none in the task that brings the counts,
 * then a batch more per task, so that no task draws thousands of counts and the page takes input between.
 */
export function use_counted(counts: WorkbenchState['object_counts'], length: number): number {
  return use_batches(counts, counts === null ? 0 : length, 0);
}

/** The count entry `i` of a list shows: none until the batches (`counted`, see use_counted) reach it. */
export function shown_count(counts: WorkbenchState['object_counts'], counted: number, i: number, collection: CollectionDefinition): ObjectCount | undefined {
  return i < counted ? counts?.[collection_name(collection)] : undefined;
}

/**
 * What the counts of the entries from `start` to `end` are drawn from (the inputs of a group, see Groups):
 * they change only when the batches reach those entries.
 */
export function count_inputs(counts: WorkbenchState['object_counts'], counted: number, start: number, end: number): readonly unknown[] {
  const shown = Math.min(Math.max(counted, start), end) - start;
  return [shown > 0 ? counts : null, shown];
}

/** One formatter for every count: thousands of counts each asking a new one would make much garbage. */
const GROUPED = new Intl.NumberFormat('en-US');

const objects = (n: number): string => `${GROUPED.format(n)} ${n === 1 ? 'object' : 'objects'}`;

/** "1,234 objects"; empty while unknown or when it could not be read. */
export function count_text(count: ObjectCount | undefined): string {
  return count?.total === null || count?.total === undefined ? '' : objects(count.total);
}

/** The counts of a multi-tenant collection's tenants, "acme: 12"; a tenant whose count is unknown shows none. */
export function tenant_count_texts(count: ObjectCount | undefined): string[] {
  return Object.entries(count?.tenants ?? {}).map(([tenant, n]) => (n === null ? tenant : `${tenant}: ${GROUPED.format(n)}`));
}
