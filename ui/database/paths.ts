// The addresses of the database calls, below the connection's base URL. Names and identifiers are each
// percent-encoded as one component.

/**
 * A name or identifier as one percent-encoded path component: every UTF-8 byte of every character except
 * A-Z a-z 0-9 - _ . ! ~ * ' ( ) is encoded. Names that no encoding keeps a single component (the empty
 * name, "." and "..", which URL parsers read as the current or the parent folder) give null.
 */
export function path_component(name: string): string | null {
  if (name === '' || name === '.' || name === '..') return null;
  return encodeURIComponent(name);
}

function component(name: string, what: string): string {
  const encoded = path_component(name);
  if (encoded === null) throw new Error(`The ${what} "${name}" cannot be sent as a path component.`);
  return encoded;
}

export const SCHEMA_PATH = '/v1/schema';
export const OBJECTS_PATH = '/v1/objects';
export const BATCH_OBJECTS_PATH = '/v1/batch/objects';
export const GRAPHQL_PATH = '/v1/graphql';
export const META_PATH = '/v1/meta';

export function collection_path(collection_name: string): string {
  return `${SCHEMA_PATH}/${component(collection_name, 'collection name')}`;
}

/** The tenants of a multi-tenant collection. */
export function tenants_path(collection_name: string): string {
  return `${collection_path(collection_name)}/tenants`;
}

/** The `tenant` query parameter of an object call in a multi-tenant collection; nothing without a tenant. */
const tenant_parameter = (tenant: string, separator: '?' | '&'): string => (tenant === '' ? '' : `${separator}tenant=${encodeURIComponent(tenant)}`);

/**
 * The listing address: the collection name encoded as a query value; `after` continues after that object
 * id; `tenant` names the tenant of a multi-tenant collection; `include` asks for more of each object
 * ("vector": its vector or named vectors).
 */
export function listing_path(collection_name: string, limit: number, options: { after?: string; tenant?: string; include?: string } = {}): string {
  const after = options.after ? `&after=${encodeURIComponent(options.after)}` : '';
  const include = options.include ? `&include=${encodeURIComponent(options.include)}` : '';
  return `${OBJECTS_PATH}?class=${encodeURIComponent(collection_name)}&limit=${limit}${after}${include}${tenant_parameter(options.tenant ?? '', '&')}`;
}

/** The query of an object call: its tenant, and the consistency level of a replicated collection (empty: none). */
function object_query(tenant: string, consistency: string): string {
  const parts = [...(tenant === '' ? [] : [`tenant=${encodeURIComponent(tenant)}`]), ...(consistency === '' ? [] : [`consistency_level=${encodeURIComponent(consistency)}`])];
  return parts.length === 0 ? '' : `?${parts.join('&')}`;
}

/** An object's address: collection and identifier each encoded as one path component, the tenant and consistency level as query values. */
export function object_path(collection_name: string, id: string, tenant = '', consistency = ''): string {
  return `${OBJECTS_PATH}/${component(collection_name, 'collection name')}/${component(id, 'object id')}${object_query(tenant, consistency)}`;
}

/** The references of one reference property of an object (PUT replaces them all). */
export function references_path(collection_name: string, id: string, property: string, tenant = '', consistency = ''): string {
  const object = `${OBJECTS_PATH}/${component(collection_name, 'collection name')}/${component(id, 'object id')}`;
  return `${object}/references/${component(property, 'property name')}${object_query(tenant, consistency)}`;
}

/** Every node with its shards. */
export const NODES_PATH = '/v1/nodes?output=verbose';
/** Each node's view of Raft. */
export const CLUSTER_STATISTICS_PATH = '/v1/cluster/statistics';

/** A collection's shards with their status; one of them, to set its status. */
export function shards_path(collection_name: string, shard?: string): string {
  const all = `${collection_path(collection_name)}/shards`;
  return shard === undefined ? all : `${all}/${component(shard, 'shard name')}`;
}

/** The nodes holding the replicas of each shard of a collection. */
export function sharding_state_path(collection_name: string): string {
  return `/v1/replication/sharding-state?collection=${encodeURIComponent(collection_name)}`;
}

/** A write or read address with the consistency level of a replicated collection (nothing added for none). */
export function with_consistency(path: string, consistency: string): string {
  return consistency === '' ? path : `${path}${path.includes('?') ? '&' : '?'}consistency_level=${encodeURIComponent(consistency)}`;
}

/** The backups of a backend ("filesystem", "s3", ...); one of them, to read its status or cancel it. */
export function backups_path(backend: string, id?: string): string {
  const all = `/v1/backups/${component(backend, 'backup backend')}`;
  return id === undefined ? all : `${all}/${component(id, 'backup id')}`;
}

/** The restore of a backup: POST starts it, GET reads its status, DELETE cancels it. */
export function restore_path(backend: string, id: string): string {
  return `${backups_path(backend, id)}/restore`;
}

/** The aliases of the database; one of them, to repoint or delete it. */
export function aliases_path(alias?: string): string {
  return alias === undefined ? '/v1/aliases' : `/v1/aliases/${component(alias, 'alias')}`;
}

/** The state of the inverted indexes of a collection's properties, with the progress of those being built. */
export function index_status_path(collection_name: string): string {
  return `${collection_path(collection_name)}/indexes`;
}

/** One inverted index of a property ("filterable", "searchable", "rangeFilters"): PUT builds it on the stored objects. */
export function property_index_path(collection_name: string, property: string, index: string): string {
  return `${collection_path(collection_name)}/properties/${component(property, 'property name')}/index/${component(index, 'index name')}`;
}
