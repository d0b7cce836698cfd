// The database's records as the workbench reads them, and the few facts every view reads of a collection.
// Reads are defensive: the schema comes from the database and any member may be missing or of another type.

/** JSON as the database sends it; any member may be missing. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface PropertyDefinition {
  name?: unknown;
  description?: unknown;
  dataType?: unknown;
  tokenization?: unknown;
  indexFilterable?: unknown;
  indexSearchable?: unknown;
  indexRangeFilters?: unknown;
  [key: string]: unknown;
}

export interface CollectionDefinition {
  class?: unknown;
  description?: unknown;
  vectorizer?: unknown;
  properties?: unknown;
  [key: string]: unknown;
}

/** The database's schema reply: an object whose `classes`, when present, lists the collections; other members kept as received. */
export type SchemaDocument = { classes?: CollectionDefinition[] | null; [key: string]: unknown };

export type ObjectRecord = { [key: string]: JsonValue };

/** A tenant of a multi-tenant collection; only an active one can be chosen. */
export interface TenantEntry {
  name: string;
  /** The status as the database names it (HOT, COLD, ACTIVE, INACTIVE, OFFLOADED, ...). */
  status: string;
  active: boolean;
}

/** What GET /v1/meta tells about the server. */
export interface ServerInfo {
  version: string;
  modules: string[];
}

/** Counts of a batch reply: accepted objects, refused ones and the refusals' messages. */
export interface InsertResult {
  success_count: number;
  failure_count: number;
  errors: string[];
}

const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// Derived lists are cached per schema document, so that redraws do not rebuild them.
const collections_cache = new WeakMap<object, CollectionDefinition[]>();

/** The `classes` of a schema document (entries that are not objects are left out). */
export function schema_collections(schema: SchemaDocument | null): CollectionDefinition[] {
  if (!is_record(schema)) return [];
  let list = collections_cache.get(schema);
  if (!list) {
    list = Array.isArray(schema.classes) ? schema.classes.filter(is_record) : [];
    collections_cache.set(schema, list);
  }
  return list;
}

/** A collection's name; the empty text when `class` is missing or not a name. */
export function collection_name(collection: CollectionDefinition): string {
  const name = collection.class;
  return typeof name === 'string' ? name : typeof name === 'number' ? String(name) : '';
}

/** The collection's properties that are objects; a missing or odd `properties` is none. */
export function collection_properties(collection: CollectionDefinition): PropertyDefinition[] {
  return Array.isArray(collection.properties) ? collection.properties.filter(is_record) : [];
}

/** The number of fields shown for a collection: the length of its `properties`. */
export function field_count(collection: CollectionDefinition): number {
  return Array.isArray(collection.properties) ? collection.properties.length : 0;
}

/** One shard as a node reports it (GET /v1/nodes?output=verbose). */
export interface NodeShard {
  name: string;
  collection: string;
  object_count: number | null;
  /** READY, INDEXING, ... as the server names it; empty when not given. */
  indexing_status: string;
  queue_length: number | null;
  compressed: boolean;
  loaded: boolean;
}

/** A node of the cluster. */
export interface ClusterNode {
  name: string;
  /** HEALTHY, UNHEALTHY, UNAVAILABLE, ... as the server names it. */
  status: string;
  version: string;
  /** ReadWrite, WriteOnly, ReadOnly, ScaleOut; empty when not given. */
  operational_mode: string;
  object_count: number | null;
  shards: NodeShard[];
}

/** What the Raft statistics say of a node. */
export interface RaftMember {
  name: string;
  leader: string;
  voter: boolean;
  ready: boolean;
  /** The nodes of the cluster as Raft knows them, also those that do not answer now. */
  members: string[];
}

/** A shard of a collection with its status (GET /v1/schema/{class}/shards). */
export interface ShardStatus {
  name: string;
  /** READY, READONLY, INDEXING. */
  status: string;
  queue_size: number | null;
}

/** A backup as a backend lists it, or a backup's or restore's status (no collections then). */
export interface BackupEntry {
  id: string;
  /** STARTED, TRANSFERRING, TRANSFERRED, FINALIZING, SUCCESS, FAILED, CANCELLING, CANCELED. */
  status: string;
  collections: string[];
  /** ISO times; empty when not given (a running backup has no completion time). */
  started: string;
  completed: string;
  /** The server's message for a failed or cancelled one. */
  error: string;
}

/** An alias and the collection it points to. */
export interface AliasEntry {
  alias: string;
  collection: string;
}

/** The inverted indexes of a property (GET /v1/schema/{class}/indexes). */
export interface PropertyIndexes {
  property: string;
  data_type: string;
  /** Each index with its status (ready, indexing, pending, failed, cancelled) and the progress of a build (0 to 1; none when not told). */
  indexes: { type: string; status: string; progress: number | null }[];
}
