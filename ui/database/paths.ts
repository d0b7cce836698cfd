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

export function collection_path(collection_name: string): string {
  return `${SCHEMA_PATH}/${component(collection_name, 'collection name')}`;
}

/** The listing address: the collection name is encoded as a query value; `after` continues after that object id. */
export function listing_path(collection_name: string, limit: number, options: { after?: string } = {}): string {
  const after = options.after ? `&after=${encodeURIComponent(options.after)}` : '';
  return `${OBJECTS_PATH}?class=${encodeURIComponent(collection_name)}&limit=${limit}${after}`;
}

/** An object's address: collection and identifier each encoded as one path component. */
export function object_path(collection_name: string, id: string): string {
  return `${OBJECTS_PATH}/${component(collection_name, 'collection name')}/${component(id, 'object id')}`;
}
