// What the Users and roles view does: it reads the database users and the roles, creates users (whose key
// is shown once), rotates keys, activates, deactivates and deletes users, assigns and revokes roles, and
// creates, edits and deletes roles. Destructive changes wait for a confirmation; a new key lives only in
// the dialog that shows it, and goes when that closes.

import { read_role } from '../access/access.ts';
import { action_kind, KIND_ACTIONS, KIND_FIELDS, permission_field, type Permission, type PermissionKind } from '../access/permissions.ts';
import { path_component } from '../database/paths.ts';
import { unexpected } from '../database/replies.ts';
import { run_request, type RunContext } from '../state/requests.ts';
import type { Workbench } from '../state/workbench.ts';
import { users_part, type DbUser, type PendingChange, type RoleDraft } from './users_state.ts';

const USERS_PATH = '/v1/users/db';
const ROLES_PATH = '/v1/authz/roles';

function component(name: string): string {
  const encoded = path_component(name);
  if (encoded === null) throw new Error(`The name "${name}" cannot be sent as a path component.`);
  return encoded;
}

const is_record = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** GET /v1/users/db: the database users. */
export function read_db_users(value: unknown): DbUser[] {
  if (!Array.isArray(value)) throw unexpected('the user list is not a list');
  return value.map((user) => {
    if (!is_record(user) || typeof user.userId !== 'string') throw unexpected('a user has no name');
    return {
      userId: user.userId,
      dbUserType: typeof user.dbUserType === 'string' ? user.dbUserType : '',
      active: user.active === true,
      roles: Array.isArray(user.roles) ? user.roles.filter((r): r is string => typeof r === 'string') : [],
      apiKeyFirstLetters: typeof user.apiKeyFirstLetters === 'string' ? user.apiKeyFirstLetters : '',
    };
  });
}

/** GET /v1/authz/roles: the roles with their permissions. */
export function read_roles(value: unknown): ReturnType<typeof read_role>[] {
  if (!Array.isArray(value)) throw unexpected('the role list is not a list');
  return value.map(read_role);
}

/** A reply that carries a new key: `{"apikey": "..."}`. */
function read_key(value: unknown): string {
  if (!is_record(value) || typeof value.apikey !== 'string' || value.apikey === '') throw unexpected('the reply carries no key');
  return value.apikey;
}

const by_name = <T>(name: (t: T) => string) => (a: T, b: T) => name(a).localeCompare(name(b));

/** Reads the users and the roles; what the user may not read is left empty, with the server's refusal in the error line. */
export function load_users(wb: Workbench): Promise<void> {
  return run_request(wb, {
    part: users_part,
    busy: 'users_loading',
    error: 'users_error',
    async work(db) {
      const [users, roles] = await Promise.allSettled([db.json({ path: USERS_PATH }, read_db_users), db.json({ path: ROLES_PATH }, read_roles)]);
      return { users, roles };
    },
    apply({ users, roles }) {
      const failures = [users, roles].flatMap((r) => (r.status === 'rejected' ? [r.reason instanceof Error ? r.reason.message : String(r.reason)] : []));
      wb.store.write(users_part, {
        db_users: users.status === 'fulfilled' ? [...users.value].sort(by_name((u) => u.userId)) : [],
        roles: roles.status === 'fulfilled' ? [...roles.value].sort(by_name((r) => r.name)) : [],
        users_error: failures.join(' '),
      });
    },
  });
}

/** Runs one change, then reads the lists again; `apply` takes what the change answered. */
function change<T>(wb: Workbench, work: (db: RunContext) => Promise<T>, apply?: (value: T) => void): Promise<void> {
  return run_request(wb, {
    part: users_part,
    channel: 'change',
    busy: 'changing',
    error: 'users_error',
    start: { pending_change: null },
    work,
    apply(value) {
      apply?.(value);
      void load_users(wb);
    },
  });
}

export const set_new_user_name = (wb: Workbench, name: string): void => wb.store.write(users_part, { new_user_name: name });

/** Creates a database user; its key is shown once. */
export function create_user(wb: Workbench): Promise<void> {
  const name = wb.store.read(users_part).new_user_name.trim();
  if (name === '') return Promise.resolve();
  return change(
    wb,
    (db) => db.json({ method: 'POST', path: `${USERS_PATH}/${component(name)}`, body: {} }, read_key),
    (key) => wb.store.write(users_part, { new_user_name: '', shown_key: { user: name, key }, key_copied: false }),
  );
}

export function activate_user(wb: Workbench, user: string): Promise<void> {
  return change(wb, (db) => db.call({ method: 'POST', path: `${USERS_PATH}/${component(user)}/activate` }));
}

export function assign_role(wb: Workbench, user: string): Promise<void> {
  const role = wb.store.read(users_part).assign_choice[user] ?? '';
  if (role === '') return Promise.resolve();
  return change(wb, (db) => db.call({ method: 'POST', path: `/v1/authz/users/${component(user)}/assign`, body: { roles: [role], userType: 'db' } }));
}

export const choose_role_to_assign = (wb: Workbench, user: string, role: string): void =>
  wb.store.write(users_part, (s) => ({ assign_choice: { ...s.assign_choice, [user]: role } }));

/** Asks for the confirmation of a destructive change. */
export const ask_change = (wb: Workbench, pending: PendingChange): void => wb.store.write(users_part, { pending_change: pending });
export const cancel_change = (wb: Workbench): void => wb.store.write(users_part, { pending_change: null });

/** Carries out the change that waited for confirmation. */
export function confirm_change(wb: Workbench): Promise<void> {
  const pending = wb.store.read(users_part).pending_change;
  if (!pending) return Promise.resolve();
  switch (pending.kind) {
    case 'delete_user':
      return change(wb, (db) => db.call({ method: 'DELETE', path: `${USERS_PATH}/${component(pending.user)}` }));
    case 'deactivate_user':
      return change(wb, (db) => db.call({ method: 'POST', path: `${USERS_PATH}/${component(pending.user)}/deactivate`, body: {} }));
    case 'rotate_key':
      return change(
        wb,
        (db) => db.json({ method: 'POST', path: `${USERS_PATH}/${component(pending.user)}/rotate-key` }, read_key),
        (key) => wb.store.write(users_part, { shown_key: { user: pending.user, key }, key_copied: false }),
      );
    case 'revoke_role':
      return change(wb, (db) => db.call({ method: 'POST', path: `/v1/authz/users/${component(pending.user)}/revoke`, body: { roles: [pending.role], userType: 'db' } }));
    case 'delete_role':
      return change(wb, (db) => db.call({ method: 'DELETE', path: `${ROLES_PATH}/${component(pending.role)}` }));
  }
}

/** Copies the key shown to the clipboard. */
export async function copy_key(wb: Workbench, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<void> {
  const shown = wb.store.read(users_part).shown_key;
  if (!shown) return;
  try {
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(shown.key);
    wb.store.write(users_part, { key_copied: true });
  } catch {
    wb.store.write(users_part, { users_error: 'The key could not be copied: select it and copy it by hand before closing.' });
  }
}

/** Closes the dialog of a new key: the key is gone from the workbench. */
export const close_key = (wb: Workbench): void => wb.store.write(users_part, { shown_key: null, key_copied: false });

// ---- the role editor ----

/** A new permission of a kind: its first action on every resource. */
export function new_permission(kind: PermissionKind): Permission {
  const fields = KIND_FIELDS[kind];
  return { action: KIND_ACTIONS[kind][0]!, ...(fields.length > 0 ? { [kind]: Object.fromEntries(fields) } : {}) };
}

/** A permission with its resource spelled out in full, so that two are the same when their keys are. */
function permission_key(permission: Permission): string {
  const kind = action_kind(permission.action);
  return JSON.stringify([permission.action, ...(kind ? KIND_FIELDS[kind].map(([field]) => permission_field(permission, field)) : [])]);
}

/** What saving a draft changes: the permissions to add and those to remove. */
export function draft_changes(draft: RoleDraft): { added: Permission[]; removed: Permission[] } {
  const before = new Set(draft.original.map(permission_key));
  const after = new Set(draft.permissions.map(permission_key));
  return {
    added: draft.permissions.filter((p) => !before.has(permission_key(p))),
    removed: draft.original.filter((p) => !after.has(permission_key(p))),
  };
}

export function start_role(wb: Workbench, role: { name: string; permissions: Permission[] } | null): void {
  wb.store.write(users_part, {
    role_error: '',
    role_draft: role ? { name: role.name, is_new: false, original: role.permissions, permissions: role.permissions } : { name: '', is_new: true, original: [], permissions: [new_permission('data')] },
  });
}

function edit_draft(wb: Workbench, edit: (draft: RoleDraft) => Partial<RoleDraft>): void {
  wb.store.write(users_part, (s) => (s.role_draft ? { role_draft: { ...s.role_draft, ...edit(s.role_draft) } } : {}));
}

export const set_role_name = (wb: Workbench, name: string): void => edit_draft(wb, () => ({ name }));
export const add_permission = (wb: Workbench, kind: PermissionKind): void => edit_draft(wb, (d) => ({ permissions: [...d.permissions, new_permission(kind)] }));
export const remove_permission = (wb: Workbench, index: number): void => edit_draft(wb, (d) => ({ permissions: d.permissions.filter((_, i) => i !== index) }));

/** Changes a permission's kind (to its first action on every resource), action, or one resource field. */
export function set_permission(wb: Workbench, index: number, change: { kind?: PermissionKind; action?: string; field?: [string, string] }): void {
  edit_draft(wb, (d) => ({
    permissions: d.permissions.map((p, i) => {
      if (i !== index) return p;
      if (change.kind) return new_permission(change.kind);
      if (change.action) return { ...p, action: change.action };
      const kind = action_kind(p.action);
      if (!change.field || !kind) return p;
      const resource = is_record(p[kind]) ? (p[kind] as Record<string, string>) : {};
      return { ...p, [kind]: { ...resource, [change.field[0]]: change.field[1] } };
    }),
  }));
}

export const cancel_role = (wb: Workbench): void => wb.store.write(users_part, { role_draft: null, role_error: '' });

/** Creates the drafted role, or adds and removes what changed in an existing one. */
export function save_role(wb: Workbench): Promise<void> {
  const draft = wb.store.read(users_part).role_draft;
  if (!draft) return Promise.resolve();
  const name = draft.name.trim();
  return run_request(wb, {
    part: users_part,
    channel: 'role',
    busy: 'changing',
    error: 'role_error',
    async work(db) {
      if (name === '') throw new Error('The role needs a name.');
      if (draft.is_new) {
        if (draft.permissions.length === 0) throw new Error('A role needs at least one permission.');
        await db.call({ method: 'POST', path: ROLES_PATH, body: { name, permissions: draft.permissions } });
        return;
      }
      const { added, removed } = draft_changes(draft);
      const path = `${ROLES_PATH}/${component(name)}`;
      // Added first: a role whose last permission is removed would be left without any.
      if (added.length > 0) await db.call({ method: 'POST', path: `${path}/add-permissions`, body: { permissions: added } });
      if (removed.length > 0) await db.call({ method: 'POST', path: `${path}/remove-permissions`, body: { permissions: removed } });
    },
    apply() {
      wb.store.write(users_part, { role_draft: null });
      void load_users(wb);
    },
  });
}
