// What the Cluster view tells of the nodes' health beyond each node's own status.

import type { ClusterNode, RaftMember } from '../database/records.ts';

/** The leader most nodes name; empty when none is named. */
export function leader_of(raft: readonly RaftMember[]): string {
  const votes = new Map<string, number>();
  for (const member of raft) if (member.leader !== '') votes.set(member.leader, (votes.get(member.leader) ?? 0) + 1);
  return [...votes].sort((a, b) => b[1] - a[1])[0]?.[0] ?? '';
}

/** The nodes Raft knows that do not answer: they are missing from the node list. */
export function missing_nodes(nodes: readonly ClusterNode[], raft: readonly RaftMember[]): string[] {
  const answering = new Set(nodes.map((n) => n.name));
  return [...new Set(raft.flatMap((m) => m.members))].filter((name) => !answering.has(name)).sort();
}

/** Whether the nodes run different versions: an upgrade is in progress. */
export function mixed_versions(nodes: readonly ClusterNode[]): boolean {
  return new Set(nodes.map((n) => n.version).filter((v) => v !== '')).size > 1;
}
