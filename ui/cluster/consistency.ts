// The consistency level of a replicated collection: how many of its replicas a read or a write waits for.
// Collections with one replica have none to choose; their requests carry no level.

import type { CollectionDefinition } from '../database/records.ts';
import { current_collection } from '../state/derived.ts';
import { session } from '../state/session.ts';
import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

export const CONSISTENCY_LEVELS = ['ONE', 'QUORUM', 'ALL'] as const;
export type ConsistencyLevel = (typeof CONSISTENCY_LEVELS)[number];

export interface ConsistencyState {
  /** The level reads and writes of a replicated collection carry; the server's own default to begin with. */
  consistency_level: ConsistencyLevel;
}

export const consistency_part = define_part<ConsistencyState>('consistency', () => ({ consistency_level: 'QUORUM' }));

/** How many replicas the collection keeps of each shard (1 when it says nothing). */
export function replication_factor(collection: CollectionDefinition | null): number {
  const config = collection?.replicationConfig;
  const factor = typeof config === 'object' && config !== null ? (config as { factor?: unknown }).factor : undefined;
  return typeof factor === 'number' && Number.isInteger(factor) && factor > 0 ? factor : 1;
}

/** Whether the collection repairs its replicas in the background (asynchronous replication). */
export function async_replication(collection: CollectionDefinition | null): boolean {
  const config = collection?.replicationConfig;
  return typeof config === 'object' && config !== null && (config as { asyncEnabled?: unknown }).asyncEnabled === true;
}

/** The level a collection's requests carry: the chosen one when it is replicated, else none (''). */
export function consistency_for(wb: Workbench, collection: CollectionDefinition | null): ConsistencyLevel | '' {
  return replication_factor(collection) > 1 ? wb.store.read(consistency_part).consistency_level : '';
}

/** The level the current collection's requests carry. */
export function consistency_of(wb: Workbench): ConsistencyLevel | '' {
  return consistency_for(wb, current_collection(session(wb)));
}

export function choose_consistency(wb: Workbench, level: ConsistencyLevel): void {
  wb.store.write(consistency_part, { consistency_level: level });
}
