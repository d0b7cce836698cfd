// The Cluster view: every node with its status, version, mode and shards, the Raft leader, and the current
// collection's shards with their replicas and status. It reads again on demand and, while it is shown
// and the page is visible, every few seconds.

import { useEffect } from 'preact/hooks';
import type { ClusterNode } from '../database/records.ts';
import { counts_part } from '../schema/object_counts.ts';
import { count_text } from '../schema/counts.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import { cancel_shard_ready, confirm_shard_ready, load_cluster, set_shard_ready } from './cluster.ts';
import { async_replication, replication_factor } from './consistency.ts';
import { collections } from '../state/derived.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { cluster_part, type ClusterState } from './cluster_state.ts';
import { leader_of, missing_nodes, mixed_versions } from './health.ts';
import './cluster.css';

/** How often the view reads the cluster again while it is shown. */
export const REFRESH_MS = 5000;

/** Why a shard goes read-only, said before it is set back to READY. */
export const READONLY_REASON =
  'The server sets a shard READONLY when the disk of a node holding it passed its read-only threshold (DISK_USE_READONLY_PERCENTAGE), or when someone set it so. Set it READY only once the disk has room again: otherwise the next write sets it READONLY again.';

const number = (n: number | null): string => (n === null ? '–' : n.toLocaleString('en-US'));

function NodesTable({ state }: { state: ClusterState }) {
  const nodes = state.nodes ?? [];
  const leader = leader_of(state.raft);
  const mixed = mixed_versions(nodes);
  const missing = missing_nodes(nodes, state.raft);
  return (
    <table class="cluster-table" aria-label="Nodes">
      <thead>
        <tr>
          <th scope="col">Node</th>
          <th scope="col">Status</th>
          <th scope="col">Version</th>
          <th scope="col">Mode</th>
          <th scope="col">Objects</th>
          <th scope="col">Shards</th>
        </tr>
      </thead>
      <tbody>
        {nodes.map((node) => (
          <tr key={node.name} class={node.status === 'HEALTHY' ? '' : 'node-unhealthy'}>
            <th scope="row">
              {node.name}
              {node.name === leader && <span class="info-chip leader-chip">Raft leader</span>}
            </th>
            <td>{node.status}</td>
            <td>
              {node.version}
              {mixed && <span class="info-chip mixed-chip" title="The nodes run different versions: an upgrade is in progress.">mixed versions</span>}
            </td>
            <td>{node.operational_mode || '–'}</td>
            <td>{number(node.object_count)}</td>
            <td>{node.shards.length}</td>
          </tr>
        ))}
        {missing.map((name) => (
          <tr key={name} class="node-unhealthy">
            <th scope="row">{name}</th>
            <td>UNAVAILABLE</td>
            <td colSpan={4}>The node does not answer: it is stopped or cut off from the others.</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function NodeShards({ node }: { node: ClusterNode }) {
  if (node.shards.length === 0) return null;
  return (
    <table class="cluster-table" aria-label={`Shards on ${node.name}`}>
      <caption>Shards on {node.name}</caption>
      <thead>
        <tr>
          <th scope="col">Collection</th>
          <th scope="col">Shard</th>
          <th scope="col">Objects</th>
          <th scope="col">Vector indexing</th>
          <th scope="col">Queue</th>
          <th scope="col">Compressed</th>
          <th scope="col">Loaded</th>
        </tr>
      </thead>
      <tbody>
        {node.shards.map((shard) => (
          <tr key={`${shard.collection}/${shard.name}`}>
            <td>{shard.collection}</td>
            <td>{shard.name}</td>
            <td>{number(shard.object_count)}</td>
            <td>{shard.indexing_status || '–'}</td>
            <td>{number(shard.queue_length)}</td>
            <td>{shard.compressed ? 'yes' : 'no'}</td>
            <td>{shard.loaded ? 'yes' : 'no'}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function CollectionShardsTable({ wb, state, total, definition }: { wb: Workbench; state: ClusterState; total: string; definition: CollectionDefinition | null }) {
  const held = state.collection_shards;
  if (!held) return null;
  return (
    <section aria-labelledby="collection-shards-title">
      <h3 id="collection-shards-title">
        Shards of {held.collection}
        {total !== '' && <span class="info-chip count-chip">{total}</span>}
      </h3>
      <p class="help-line replication-line">
        Replication factor {replication_factor(definition)} · asynchronous replication {async_replication(definition) ? 'on' : 'off'}
      </p>
      <table class="cluster-table" aria-label={`Shards of ${held.collection}`}>
        <thead>
          <tr>
            <th scope="col">Shard</th>
            <th scope="col">Status</th>
            <th scope="col">Vector queue</th>
            <th scope="col">Replicas</th>
            <th scope="col">Action</th>
          </tr>
        </thead>
        <tbody>
          {held.shards.map((shard) => (
            <tr key={shard.name}>
              <td>{shard.name}</td>
              <td>{shard.status}</td>
              <td>{number(shard.queue_size)}</td>
              <td>{held.replicas?.[shard.name]?.join(', ') ?? '–'}</td>
              <td>
                {shard.status === 'READONLY' && (
                  <button
                    type="button"
                    class="secondary"
                    disabled={state.shard_updating !== ''}
                    aria-label={`Set ${shard.name} to READY`}
                    onClick={() => confirm_shard_ready(wb, shard.name)}
                  >
                    {state.shard_updating === shard.name ? 'Setting…' : 'Set READY'}
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {state.shard_confirming !== '' && (
        <div class="shard-confirm" role="alertdialog" aria-labelledby="shard-confirm-text">
          <p id="shard-confirm-text">
            Set {state.shard_confirming} of {held.collection} to READY? {READONLY_REASON}
          </p>
          <button type="button" onClick={() => void set_shard_ready(wb, held.collection, state.shard_confirming)}>
            Set READY
          </button>
          <button type="button" class="secondary" onClick={() => cancel_shard_ready(wb)}>
            Cancel
          </button>
        </div>
      )}
      {state.shard_error !== '' && (
        <p class="error-message" role="alert">
          {state.shard_error}
        </p>
      )}
    </section>
  );
}

/** Reads the cluster again every REFRESH_MS while the view is shown and the page is visible. */
function use_refresh(wb: Workbench): void {
  useEffect(() => {
    const timer = setInterval(() => {
      if (typeof document === 'undefined' || document.visibilityState === 'visible') void load_cluster(wb);
    }, REFRESH_MS);
    return () => clearInterval(timer);
  }, [wb]);
}

export function ClusterPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, cluster_part);
  const session = use_part(wb.store, session_part);
  const { object_counts } = use_part(wb.store, counts_part);
  use_refresh(wb);
  const collection = state.collection_shards?.collection ?? '';
  // Totals come from the Aggregate counts: summing the shards would count every replica again.
  const total = count_text(object_counts?.[collection]);
  return (
    <div class="work-area cluster-view view-stack">
      <section aria-labelledby="cluster-title">
        <div class="panel-title">
          <h2 id="cluster-title">Cluster of {session.connection?.host_name ?? ''}</h2>
          <div class="panel-actions">
            <button type="button" class="secondary" aria-label="Refresh cluster" disabled={state.cluster_loading} onClick={() => void load_cluster(wb)}>
              Refresh
            </button>
          </div>
        </div>
        <BusyNote busy={state.cluster_loading} />
        {state.cluster_error !== '' && (
          <p class="error-message" role="alert">
            {state.cluster_error}
          </p>
        )}
        {state.nodes !== null && <NodesTable state={state} />}
      </section>
      <CollectionShardsTable wb={wb} state={state} total={total} definition={collections(session).find((c) => collection_name(c) === collection) ?? null} />
      {(state.nodes ?? []).map((node) => (
        <NodeShards key={node.name} node={node} />
      ))}
    </div>
  );
}
