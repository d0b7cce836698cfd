import { describe, expect, it } from 'vitest';
import type { ClusterNode, RaftMember } from '../database/records.ts';
import { leader_of, missing_nodes, mixed_versions } from './health.ts';

const node = (name: string, version = '1.39.3'): ClusterNode => ({ name, status: 'HEALTHY', version, operational_mode: 'ReadWrite', object_count: 0, shards: [] });
const member = (name: string, leader: string, members = ['node1', 'node2', 'node3']): RaftMember => ({ name, leader, voter: true, ready: true, members });

describe('cluster health', () => {
  it.each([
    [[member('node1', 'node2'), member('node2', 'node2'), member('node3', 'node3')], 'node2'],
    [[member('node1', ''), member('node2', '')], ''],
    [[], ''],
  ])('the leader most nodes name (%#)', (raft, leader) => expect(leader_of(raft)).toBe(leader));

  it('the nodes Raft knows that do not answer', () => {
    expect(missing_nodes([node('node1'), node('node2')], [member('node1', 'node1'), member('node2', 'node1')])).toEqual(['node3']);
    expect(missing_nodes([node('node1'), node('node2'), node('node3')], [member('node1', 'node1')])).toEqual([]);
  });

  it('mixed versions mark an upgrade in progress', () => {
    expect([mixed_versions([node('a'), node('b')]), mixed_versions([node('a'), node('b', '1.38.14')]), mixed_versions([node('a'), node('b', '')])]).toEqual([false, true, false]);
  });
});
