import { describe, expect, it } from 'vitest';
import { read_aliases, read_backup_status, read_index_status, read_backups, read_cluster_statistics, read_nodes, read_sharding_state, read_shard_statuses } from './replies.ts';

describe('cluster replies', () => {
  it('reads the verbose node list in name order, with blanks for what a node leaves out', () => {
    const nodes = read_nodes({
      nodes: [
        { name: 'node2', status: 'HEALTHY', version: '1.39.3', operationalMode: 'ReadWrite', stats: { objectCount: 7 }, shards: [{ name: 's1', class: 'A', objectCount: 7, vectorIndexingStatus: 'READY', vectorQueueLength: 0, compressed: true, loaded: true }] },
        { name: 'node1', status: 'UNHEALTHY', shards: null },
      ],
    });
    expect(nodes).toEqual([
      { name: 'node1', status: 'UNHEALTHY', version: '', operational_mode: '', object_count: null, shards: [] },
      {
        name: 'node2', status: 'HEALTHY', version: '1.39.3', operational_mode: 'ReadWrite', object_count: 7,
        shards: [{ name: 's1', collection: 'A', object_count: 7, indexing_status: 'READY', queue_length: 0, compressed: true, loaded: true }],
      },
    ]);
  });

  it('reads each node\'s view of Raft with the members it knows', () => {
    expect(read_cluster_statistics({ statistics: [{ name: 'node1', leaderId: 'node2', isVoter: true, ready: true, raft: { latestConfiguration: [{ id: 'node1' }, { id: 'node2' }, { id: 'node3' }] } }] })).toEqual([
      { name: 'node1', leader: 'node2', voter: true, ready: true, members: ['node1', 'node2', 'node3'] },
    ]);
  });

  it('reads shard statuses and the replicas of each shard', () => {
    expect(read_shard_statuses([{ name: 's1', status: 'READONLY', vectorQueueSize: 3 }])).toEqual([{ name: 's1', status: 'READONLY', queue_size: 3 }]);
    expect(read_sharding_state({ shardingState: { collection: 'A', shards: [{ shard: 's1', replicas: ['node3', 'node1'] }] } })).toEqual({ s1: ['node1', 'node3'] });
  });

  it.each([
    [() => read_nodes([]), 'the node list is not a JSON object'],
    [() => read_nodes({ nodes: [1] }), 'node 1 is not a JSON object'],
    [() => read_cluster_statistics({ statistics: {} }), 'the "statistics" is not a list'],
    [() => read_shard_statuses({}), 'the shard list is not a list'],
    [() => read_sharding_state({ shards: [] }), 'the sharding state is not a JSON object'],
  ])('refuses a reply of another shape (%#)', (read, what) => {
    expect(read).toThrow(`Unexpected reply from Weaviate: ${what}.`);
  });
});

describe('backup and alias replies', () => {
  it('reads the backups newest first, leaving out the zero time of one not completed', () => {
    expect(
      read_backups([
        { id: 'old', classes: ['A'], status: 'SUCCESS', startedAt: '2026-01-01T00:00:00Z', completedAt: '2026-01-01T00:01:00Z' },
        { id: 'new', classes: ['A', 'B'], status: 'STARTED', startedAt: '2026-02-01T00:00:00Z', completedAt: '0001-01-01T00:00:00.000Z' },
      ]),
    ).toEqual([
      { id: 'new', status: 'STARTED', collections: ['A', 'B'], started: '2026-02-01T00:00:00Z', completed: '', error: '' },
      { id: 'old', status: 'SUCCESS', collections: ['A'], started: '2026-01-01T00:00:00Z', completed: '2026-01-01T00:01:00Z', error: '' },
    ]);
    expect(read_backup_status({ id: 'b', status: 'FAILED', error: 'class name A already exists' })).toMatchObject({ status: 'FAILED', error: 'class name A already exists', collections: [] });
  });

  it('reads the indexes of each property with the progress of a build', () => {
    expect(
      read_index_status({
        collection: 'Books',
        properties: [{ name: 'pages', dataType: 'int', indexes: [{ type: 'filterable', status: 'ready' }, { type: 'rangeable', status: 'indexing', progress: 0.25, taskId: 't' }] }],
      }),
    ).toEqual([{ property: 'pages', data_type: 'int', indexes: [{ type: 'filterable', status: 'ready', progress: null }, { type: 'rangeFilters', status: 'indexing', progress: 0.25 }] }]);
  });

  it('reads the aliases in alias order', () => {
    expect(read_aliases({ aliases: [{ alias: 'Zed', class: 'A' }, { alias: 'Arc', class: 'B' }] })).toEqual([
      { alias: 'Arc', collection: 'B' },
      { alias: 'Zed', collection: 'A' },
    ]);
  });

  it.each([
    [() => read_backups({}), 'the backup list is not a list'],
    [() => read_backups([{ status: 'SUCCESS' }]), 'a backup has no id'],
    [() => read_backup_status({ id: 'b' }), 'the backup status has no status'],
    [() => read_aliases([]), 'the alias list is not a JSON object'],
  ])('refuses a reply of another shape (%#)', (read, what) => {
    expect(read).toThrow(`Unexpected reply from Weaviate: ${what}.`);
  });
});
