// The Cluster view's part: the nodes with their shards and the Raft leader, and the current collection's
// shards with their replicas and status.

import type { ClusterNode, RaftMember, ShardStatus } from '../database/records.ts';
import { define_part } from '../state/store.ts';

/** A collection's shards as the view shows them. */
export interface CollectionShards {
  collection: string;
  shards: ShardStatus[];
  /** The nodes holding each shard's replicas; none when the server does not tell. */
  replicas: Readonly<Record<string, string[]>> | null;
}

export interface ClusterState {
  /** None before the first read. */
  nodes: ClusterNode[] | null;
  raft: RaftMember[];
  cluster_loading: boolean;
  cluster_error: string;
  collection_shards: CollectionShards | null;
  /** The shard whose status is being set, and the one whose change waits for a confirmation. */
  shard_updating: string;
  shard_confirming: string;
  shard_error: string;
}

export const cluster_part = define_part<ClusterState>('cluster', () => ({
  nodes: null,
  raft: [],
  cluster_loading: false,
  cluster_error: '',
  collection_shards: null,
  shard_updating: '',
  shard_confirming: '',
  shard_error: '',
}));
