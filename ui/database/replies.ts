// Reading the database's replies into checked records. A reply of another shape fails with a message that
// says what was wrong, so that no view ever holds a value whose type is not what it claims.

import type {
  AliasEntry, BackupEntry, ClusterNode, PropertyIndexes, CollectionDefinition, InsertResult, JsonValue, NodeShard, ObjectRecord, RaftMember, SchemaDocument, ServerInfo, ShardStatus, TenantEntry,
} from './records.ts';

export const unexpected = (what: string): Error => new Error(`Unexpected reply from Weaviate: ${what}.`);

const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A list of JSON objects, or the error `what` names. A missing or null list is empty. */
function object_list<T>(value: unknown, list_name: string, element_name: string): T[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw unexpected(`${list_name} is not a list`);
  const position = value.findIndex((element) => !is_record(element));
  if (position >= 0) throw unexpected(`${element_name} ${position + 1} is not a JSON object`);
  return value as T[];
}

/** GET /v1/schema: an object whose `classes`, when present, lists collections that each have a name. */
export function read_schema(value: unknown): SchemaDocument {
  // A JSON null is read as a document without collections.
  if (value === null) return {};
  if (!is_record(value)) throw unexpected('the schema is not a JSON object');
  const classes = object_list<CollectionDefinition>(value.classes, 'the schema\'s "classes"', 'schema class');
  const nameless = classes.findIndex((c) => typeof c.class !== 'string' || c.class === '');
  if (nameless >= 0) throw unexpected(`schema class ${nameless + 1} has no name`);
  return value as SchemaDocument;
}

/** GET /v1/objects: an object whose `objects`, when present, lists objects. */
export function read_listing(value: unknown): ObjectRecord[] {
  if (!is_record(value)) throw unexpected('the object listing is not a JSON object');
  return object_list<ObjectRecord>(value.objects, 'the listing\'s "objects"', 'listed object');
}

/** POST /v1/graphql: a JSON object (the console shows it whole, an `errors` member included). */
export function read_graphql(value: unknown): { [key: string]: JsonValue } {
  if (!is_record(value)) throw unexpected('the GraphQL reply is not a JSON object');
  return value as { [key: string]: JsonValue };
}

/** The list a search finds at data.Get.{collection}; a missing or null list is empty. */
export function read_search_results(document: { [key: string]: JsonValue }, collection: string): ObjectRecord[] {
  const data = document.data;
  if (data === undefined || data === null) return [];
  if (!is_record(data)) throw unexpected('the GraphQL "data" is not a JSON object');
  const found = data.Get;
  if (found === undefined || found === null) return [];
  if (!is_record(found)) throw unexpected('the GraphQL "data.Get" is not a JSON object');
  return object_list<ObjectRecord>(found[collection], `the GraphQL "data.Get.${collection}"`, 'search result');
}

/** Activity statuses of a tenant whose objects can be read and written (old and new names). */
const ACTIVE_STATUSES = new Set(['HOT', 'ACTIVE']);

/** GET /v1/schema/{class}/tenants: a list of tenants that each have a name, in name order. */
export function read_tenants(value: unknown): TenantEntry[] {
  const list = object_list<Record<string, unknown>>(value, 'the tenant list', 'tenant');
  // One pass, and a sort only when the reply is out of order: a list may hold a hundred thousand tenants.
  const tenants: TenantEntry[] = new Array(list.length);
  // Whether each status the list holds (a handful) is active, worked out once per status.
  const active = new Map<string, boolean>();
  let sorted = true;
  for (let i = 0; i < list.length; i++) {
    const t = list[i]!;
    if (typeof t.name !== 'string' || t.name === '') throw unexpected(`tenant ${i + 1} has no name`);
    const status = typeof t.activityStatus === 'string' ? t.activityStatus : 'HOT';
    let is_active = active.get(status);
    if (is_active === undefined) active.set(status, (is_active = ACTIVE_STATUSES.has(status.toUpperCase())));
    tenants[i] = { name: t.name, status, active: is_active };
    if (i > 0 && tenants[i - 1]!.name > t.name) sorted = false;
  }
  return sorted ? tenants : tenants.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

/** GET /v1/meta: the version (empty when missing) and the names of the enabled modules, sorted. */
export function read_meta(value: unknown): ServerInfo {
  if (!is_record(value)) throw unexpected('the server information is not a JSON object');
  const version = typeof value.version === 'string' ? value.version : '';
  const modules = is_record(value.modules) ? Object.keys(value.modules).sort() : [];
  return { version, modules };
}

/**
 * The counts of a counting query's reply, by alias: a number, or null where the target failed (the reply
 * then names it in `errors` and leaves it null) or answered something else.
 */
export function read_counts(document: { [key: string]: JsonValue }, aliases: readonly string[]): (number | null)[] {
  return aliases.map((alias) => read_count(document, alias));
}

/** The count an Aggregate query finds at data.Aggregate.{collection}[0].meta.count, or null when it is not there. */
export function read_count(document: { [key: string]: JsonValue }, collection: string): number | null {
  const data = document.data;
  const found = is_record(data) && is_record(data.Aggregate) ? data.Aggregate[collection] : undefined;
  const first = Array.isArray(found) ? found[0] : undefined;
  const count = is_record(first) && is_record(first.meta) ? first.meta.count : undefined;
  return typeof count === 'number' && Number.isInteger(count) && count >= 0 ? count : null;
}

/** An introspection reply: its `data` when it holds a schema; none otherwise (the console then has no completion). */
export function read_introspection(value: unknown): JsonValue | null {
  if (!is_record(value) || !is_record(value.data)) return null;
  return is_record(value.data.__schema) ? (value.data as JsonValue) : null;
}

export const NOT_A_LIST_MESSAGE = 'The batch reply is not a JSON list.';

/** POST /v1/batch/objects, counted: "SUCCESS" results are accepted, every other element refused with its error messages. */
export function read_batch_results(reply: unknown): InsertResult {
  if (!Array.isArray(reply)) throw new Error(NOT_A_LIST_MESSAGE);
  const result: InsertResult = { success_count: 0, failure_count: 0, errors: [] };
  for (const element of reply) {
    const outcome = is_record(element) ? element.result : undefined;
    if (is_record(outcome) && outcome.status === 'SUCCESS') {
      result.success_count++;
      continue;
    }
    result.failure_count++;
    const errors = is_record(outcome) && is_record(outcome.errors) ? outcome.errors.error : undefined;
    if (!Array.isArray(errors)) continue;
    for (const entry of errors) {
      const message = is_record(entry) ? entry.message : undefined;
      if (message !== undefined && message !== null && message !== '') result.errors.push(typeof message === 'string' ? message : String(message));
    }
  }
  return result;
}


/**
 * POST /v1/batch/objects, object by object in the order sent: null for an accepted object, else the
 * server's messages joined (or a general one when it gave none).
 */
export function read_batch_refusals(reply: unknown): (string | null)[] {
  if (!Array.isArray(reply)) throw new Error(NOT_A_LIST_MESSAGE);
  return reply.map((element) => {
    const outcome = is_record(element) ? element.result : undefined;
    const errors = is_record(outcome) && is_record(outcome.errors) ? outcome.errors.error : undefined;
    const messages = (Array.isArray(errors) ? errors : [])
      .map((entry) => (is_record(entry) ? entry.message : undefined))
      .filter((m) => m !== undefined && m !== null && m !== '')
      .map((m) => (typeof m === 'string' ? m : String(m)));
    if (messages.length > 0) return messages.join('; ');
    return is_record(outcome) && (outcome.status === undefined || outcome.status === 'SUCCESS') ? null : 'Refused without a message.';
  });
}

/**
 * POST /v1/schema: the collection as the server created it, over the definition sent (its properties
 * kept when the reply has none); a reply that is not a JSON object leaves the definition as sent.
 */
export function read_created_class(sent: CollectionDefinition, text: string): CollectionDefinition {
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    return sent;
  }
  if (!is_record(answer)) return sent;
  return { ...sent, ...answer, properties: answer.properties !== undefined && answer.properties !== null ? answer.properties : sent.properties };
}

const text_of = (value: unknown): string => (typeof value === 'string' ? value : '');
const count_of = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null);

/** GET /v1/nodes?output=verbose: the nodes that answer, each with its shards, in name order. */
export function read_nodes(value: unknown): ClusterNode[] {
  if (!is_record(value)) throw unexpected('the node list is not a JSON object');
  const nodes = object_list<Record<string, unknown>>(value.nodes, 'the "nodes"', 'node');
  return nodes
    .map((node) => {
      const stats = is_record(node.stats) ? node.stats : {};
      const shards = object_list<Record<string, unknown>>(node.shards, 'a node\'s "shards"', 'shard').map(
        (shard): NodeShard => ({
          name: text_of(shard.name),
          collection: text_of(shard.class),
          object_count: count_of(shard.objectCount),
          indexing_status: text_of(shard.vectorIndexingStatus),
          queue_length: count_of(shard.vectorQueueLength),
          compressed: shard.compressed === true,
          loaded: shard.loaded !== false,
        }),
      );
      return {
        name: text_of(node.name),
        status: text_of(node.status),
        version: text_of(node.version),
        operational_mode: text_of(node.operationalMode),
        object_count: count_of(stats.objectCount),
        shards,
      };
    })
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

/** GET /v1/cluster/statistics: each node's view of Raft (its leader, whether it votes and is ready). */
export function read_cluster_statistics(value: unknown): RaftMember[] {
  if (!is_record(value)) throw unexpected('the cluster statistics are not a JSON object');
  return object_list<Record<string, unknown>>(value.statistics, 'the "statistics"', 'node statistics').map((s) => ({
    name: text_of(s.name),
    leader: text_of(s.leaderId),
    voter: s.isVoter === true,
    ready: s.ready === true,
    members: (is_record(s.raft) && Array.isArray(s.raft.latestConfiguration) ? s.raft.latestConfiguration : []).flatMap((m: unknown) =>
      is_record(m) && typeof m.id === 'string' ? [m.id] : [],
    ),
  }));
}

/** GET /v1/schema/{class}/shards: the collection's shards with their status. */
export function read_shard_statuses(value: unknown): ShardStatus[] {
  return object_list<Record<string, unknown>>(value, 'the shard list', 'shard').map((s) => ({
    name: text_of(s.name),
    status: text_of(s.status),
    queue_size: count_of(s.vectorQueueSize),
  }));
}

/** GET /v1/replication/sharding-state: the nodes holding each shard's replicas, by shard. */
export function read_sharding_state(value: unknown): Record<string, string[]> {
  if (!is_record(value) || !is_record(value.shardingState)) throw unexpected('the sharding state is not a JSON object');
  const shards = object_list<Record<string, unknown>>(value.shardingState.shards, 'the sharding state\'s "shards"', 'shard');
  return Object.fromEntries(shards.map((s) => [text_of(s.shard), Array.isArray(s.replicas) ? s.replicas.filter((r): r is string => typeof r === 'string').sort() : []]));
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
/** The server writes the zero time for a backup not completed yet. */
const time_of = (value: unknown): string => (typeof value === 'string' && !value.startsWith('0001-') ? value : '');

function backup_entry(value: Record<string, unknown>): BackupEntry {
  return { id: text_of(value.id), status: text_of(value.status), collections: strings(value.classes), started: time_of(value.startedAt), completed: time_of(value.completedAt), error: text_of(value.error) };
}

/** GET /v1/backups/{backend}: the backups with their status and collections, newest first. */
export function read_backups(value: unknown): BackupEntry[] {
  const list = object_list<Record<string, unknown>>(value, 'the backup list', 'backup').map(backup_entry);
  if (list.some((b) => b.id === '')) throw unexpected('a backup has no id');
  return list.sort((a, b) => (a.started > b.started ? -1 : a.started < b.started ? 1 : 0));
}

/** The status of a backup or a restore: the reply of starting one, and of reading its progress. */
export function read_backup_status(value: unknown): BackupEntry {
  if (!is_record(value)) throw unexpected('the backup status is not a JSON object');
  if (typeof value.status !== 'string' || value.status === '') throw unexpected('the backup status has no status');
  return backup_entry(value);
}

/** GET /v1/aliases: each alias with its collection, in alias order. */
export function read_aliases(value: unknown): AliasEntry[] {
  if (!is_record(value)) throw unexpected('the alias list is not a JSON object');
  const list = object_list<Record<string, unknown>>(value.aliases, 'the "aliases"', 'alias');
  return list
    .map((a) => ({ alias: text_of(a.alias), collection: text_of(a.class) }))
    .sort((a, b) => (a.alias < b.alias ? -1 : a.alias > b.alias ? 1 : 0));
}

/** GET /v1/schema/{class}/indexes: each property's inverted indexes with their status (v1.38 calls the range index "rangeable"). */
export function read_index_status(value: unknown): PropertyIndexes[] {
  if (!is_record(value)) throw unexpected('the index status is not a JSON object');
  return object_list<Record<string, unknown>>(value.properties, 'the index status\'s "properties"', 'property').map((p) => ({
    property: text_of(p.name),
    data_type: text_of(p.dataType),
    indexes: object_list<Record<string, unknown>>(p.indexes, 'a property\'s "indexes"', 'index').map((i) => ({
      type: i.type === 'rangeable' ? 'rangeFilters' : text_of(i.type),
      status: text_of(i.status),
      progress: typeof i.progress === 'number' && Number.isFinite(i.progress) ? i.progress : null,
    })),
  }));
}
