// The permissions of a role as the server states them, and whether they allow an action on a resource,
// matched the way the server matches them: each name in a permission is a pattern where `*` stands for any
// text (the server reads the rest as a regular expression, anchored at both ends), and collection names
// are compared with their first letter upper-cased.

/** The kinds of permission, each named after the resource its actions act on. */
export const PERMISSION_KINDS = ['collections', 'data', 'tenants', 'backups', 'cluster', 'nodes', 'users', 'roles', 'aliases'] as const;
export type PermissionKind = (typeof PERMISSION_KINDS)[number];

/** The actions of each kind that the workbench knows, in the order the permission editor lists them. */
export const KIND_ACTIONS: Record<PermissionKind, readonly string[]> = {
  collections: ['create_collections', 'read_collections', 'update_collections', 'delete_collections'],
  data: ['create_data', 'read_data', 'update_data', 'delete_data'],
  tenants: ['create_tenants', 'read_tenants', 'update_tenants', 'delete_tenants'],
  backups: ['manage_backups'],
  cluster: ['read_cluster'],
  nodes: ['read_nodes'],
  users: ['create_users', 'read_users', 'update_users', 'delete_users', 'assign_and_revoke_users'],
  roles: ['create_roles', 'read_roles', 'update_roles', 'delete_roles'],
  aliases: ['create_aliases', 'read_aliases', 'update_aliases', 'delete_aliases'],
};

/** The resource fields of each kind, each with the server's default. */
export const KIND_FIELDS: Record<PermissionKind, readonly (readonly [field: string, fallback: string])[]> = {
  collections: [['collection', '*']],
  data: [['collection', '*'], ['tenant', '*'], ['object', '*']],
  tenants: [['collection', '*'], ['tenant', '*']],
  backups: [['collection', '*']],
  cluster: [],
  nodes: [['collection', '*'], ['verbosity', 'minimal']],
  users: [['users', '*']],
  roles: [['role', '*'], ['scope', 'match']],
  aliases: [['collection', '*'], ['alias', '*']],
};

/** One permission: an action and the resource it applies to, under the key of its kind. */
export interface Permission {
  action: string;
  [kind: string]: unknown;
}

export interface Role {
  name: string;
  permissions: Permission[];
}

/** The kind of an action: the part after its verb (`update_data`: data); the cluster's and the backups' by name. */
export function action_kind(action: string): PermissionKind | null {
  for (const kind of PERMISSION_KINDS) if (KIND_ACTIONS[kind].includes(action)) return kind;
  return null;
}

/** A resource field of a permission, or the server's default when it names none. */
export function permission_field(permission: Permission, field: string): string {
  const kind = action_kind(permission.action);
  if (!kind) return '*';
  const resource = permission[kind];
  const value = typeof resource === 'object' && resource !== null ? (resource as Record<string, unknown>)[field] : undefined;
  if (typeof value === 'string') return value;
  return KIND_FIELDS[kind].find(([name]) => name === field)?.[1] ?? '*';
}

const upper_first = (name: string): string => name.charAt(0).toUpperCase() + name.slice(1);

/**
 * Whether a permission's pattern names `value`. `*` stands for any text and `{name}` for one path segment,
 * as in the server; the rest is a regular expression anchored at both ends. A pattern that is no valid
 * expression names nothing.
 */
export function pattern_matches(pattern: string, value: string): boolean {
  const body = pattern.replace(/\*/g, '.*').replace(/\{[^/]+?\}/g, '[^/]+');
  try {
    return new RegExp(`^(?:${body})$`, 'u').test(value);
  } catch {
    return false;
  }
}

/** What an action is asked for: the collection and tenant it acts on, when it acts on one (any, when left out). */
export interface Target {
  collection?: string;
  tenant?: string;
  /** A user or role of the users' and roles' actions. */
  name?: string;
}

/** Whether one permission allows `action` on `target`. A target field left out is matched by any pattern. */
export function permission_allows(permission: Permission, action: string, target: Target = {}): boolean {
  if (permission.action !== action) return false;
  const field = (name: string, value: string | undefined, transform = (v: string) => v) =>
    value === undefined || pattern_matches(transform(permission_field(permission, name)), transform(value));
  switch (action_kind(action)) {
    case 'collections':
    case 'backups':
    case 'nodes':
    case 'aliases':
      return field('collection', target.collection, upper_first);
    case 'data':
    case 'tenants':
      return field('collection', target.collection, upper_first) && field('tenant', target.tenant);
    case 'users':
      return field('users', target.name);
    case 'roles':
      return field('role', target.name);
    default:
      return true;
  }
}

/** Whether any permission of the roles allows `action` on `target`. */
export function roles_allow(roles: readonly Role[], action: string, target: Target = {}): boolean {
  return roles.some((role) => role.permissions.some((p) => permission_allows(p, action, target)));
}

/** An answer to "may the user do this": with the reason when not. */
export interface Permit {
  allowed: boolean;
  /** Why not, in words for a tooltip; empty when allowed. */
  reason: string;
}

export const ALLOWED: Permit = { allowed: true, reason: '' };

/** What an action does, in words: "change objects of Article". */
function doing(action: string, collection: string | undefined): string {
  const of = collection ? ` of ${collection}` : '';
  const to = collection ? ` to ${collection}` : '';
  const phrases: Record<string, string> = {
    create_data: `add objects${to}`,
    read_data: `read objects${of}`,
    update_data: `change objects${of}`,
    delete_data: `delete objects${of}`,
    create_collections: collection ? `create the collection ${collection}` : 'create collections',
    read_collections: collection ? `read the collection ${collection}` : 'read collections',
    update_collections: collection ? `change the collection ${collection}` : 'change collections',
    delete_collections: collection ? `delete the collection ${collection}` : 'delete collections',
    create_tenants: `add tenants${to}`,
    read_tenants: `read the tenants${of}`,
    update_tenants: `change the tenants${of}`,
    delete_tenants: `delete tenants${of}`,
  };
  return phrases[action] ?? action.replace(/_/g, ' ');
}

/** What the data actions but reading do to the objects, after "but not". */
const BUT_NOT: Record<string, string> = { create_data: 'add objects to it', update_data: 'change them', delete_data: 'delete them' };

/**
 * Whether the roles allow `action` on `target`, and if not, why: "Your role may read objects of Article
 * but not change them (update_data)." A user who may read what they may not change is told so.
 */
export function permit(roles: readonly Role[], action: string, target: Target = {}): Permit {
  if (roles_allow(roles, action, target)) return ALLOWED;
  const { collection } = target;
  const subject = roles.length > 1 ? 'Your roles' : 'Your role';
  const but_not = BUT_NOT[action];
  if (but_not && collection && roles_allow(roles, 'read_data', target)) {
    return { allowed: false, reason: `${subject} may read objects of ${collection} but not ${but_not} (${action}).` };
  }
  return { allowed: false, reason: `${subject} may not ${doing(action, collection)} (${action}).` };
}
