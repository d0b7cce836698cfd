// The Cluster view's model: reads the nodes, the Raft statistics and the current collection's shards, and
// sets a read-only shard back to READY. Read when the view is shown and while it stays shown, never in
// the background.

import { CLUSTER_STATISTICS_PATH, NODES_PATH, sharding_state_path, shards_path } from '../database/paths.ts';
import { read_cluster_statistics, read_nodes, read_shard_statuses, read_sharding_state } from '../database/replies.ts';
import { current_name } from '../state/derived.ts';
import { drop_request, is_abort, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { cluster_part, type CollectionShards } from './cluster_state.ts';

export const cluster_model: ViewModel = {
  show: (wb) => void load_cluster(wb),
  // What the view showed belongs to the database before.
  connected(wb) {
    drop_request(wb, cluster_part);
    wb.store.write(cluster_part, cluster_part.initial({}));
  },
};

/** The replicas of each shard; none when the server does not say (no replication engine, or an older release). */
function replicas(db: RunContext, collection: string): Promise<CollectionShards['replicas']> {
  return db.json({ path: sharding_state_path(collection) }, read_sharding_state).catch((failure: unknown) => {
    if (is_abort(failure)) throw failure;
    return null;
  });
}

async function collection_shards(db: RunContext, collection: string): Promise<CollectionShards | null> {
  if (collection === '') return null;
  const [shards, held] = await Promise.all([db.json({ path: shards_path(collection) }, read_shard_statuses), replicas(db, collection)]);
  return { collection, shards: [...shards].sort((a, b) => (a.name < b.name ? -1 : 1)), replicas: held };
}

/** Reads the cluster's nodes and the current collection's shards. */
export function load_cluster(wb: Workbench): Promise<void> {
  const collection = current_name(session(wb));
  return run_request(wb, {
    part: cluster_part,
    busy: 'cluster_loading',
    error: 'cluster_error',
    failure: 'Unable to read the cluster',
    work: (db) =>
      Promise.all([
        db.json({ path: NODES_PATH }, read_nodes),
        // The Raft statistics are for the leader mark only: without them the view still shows the nodes.
        db.json({ path: CLUSTER_STATISTICS_PATH }, read_cluster_statistics).catch(() => []),
        collection_shards(db, collection),
      ]),
    apply: ([nodes, raft, shards]) => wb.store.write(cluster_part, { nodes, raft, collection_shards: shards }),
  });
}

/** Asks to set a READONLY shard back to READY: the view shows why it may have been set read-only first. */
export function confirm_shard_ready(wb: Workbench, shard: string): void {
  wb.store.write(cluster_part, { shard_confirming: shard, shard_error: '' });
}

export function cancel_shard_ready(wb: Workbench): void {
  wb.store.write(cluster_part, { shard_confirming: '' });
}

/** How long the view waits for a changed status to show on the node it asks, and how often it looks. */
const SETTLE_MS = 15_000;
const SETTLE_STEP_MS = 500;

const status_of = (wb: Workbench, shard: string): string =>
  wb.store.read(cluster_part).collection_shards?.shards.find((s) => s.name === shard)?.status ?? '';

/**
 * Sets a shard of a collection back to READY. The change goes through the cluster's log, which the node
 * asked may apply a moment later: the view reads the cluster again until it shows the shard READY.
 */
export async function set_shard_ready(wb: Workbench, collection: string, shard: string): Promise<void> {
  wb.store.write(cluster_part, { shard_confirming: '', shard_updating: shard });
  let sent = false;
  await run_request(wb, {
    part: cluster_part,
    channel: 'shard',
    error: 'shard_error',
    failure: `Unable to set ${shard} to READY`,
    work: (db) => db.call({ method: 'PUT', path: shards_path(collection, shard), body: { status: 'READY' } }),
    apply: () => void (sent = true),
  });
  try {
    await load_cluster(wb);
    for (let waited = 0; sent && status_of(wb, shard) !== 'READY' && waited < SETTLE_MS; waited += SETTLE_STEP_MS) {
      await new Promise((resolve) => setTimeout(resolve, SETTLE_STEP_MS));
      await load_cluster(wb);
    }
  } finally {
    wb.store.write(cluster_part, { shard_updating: '' });
  }
}
