// Who the connected user is and what their roles allow (GET /v1/users/own-info), read after every connect
// and again after each later reply of the database, so that a role changed meanwhile shows in the views
// after the next request. A server without access control states no roles: then everything is allowed.

import { unexpected } from '../database/replies.ts';
import { define_part } from '../state/store.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { ALLOWED, permit, roles_allow, type Permission, type Permit, type Role, type Target } from './permissions.ts';

export const OWN_INFO_PATH = '/v1/users/own-info';

export interface AccessState {
  /** The connected user's name; empty while unknown. */
  access_user: string;
  /** The roles of the connected user with their permissions; none without access control (or while unknown). */
  access_roles: Role[] | null;
}

export const access_part = define_part<AccessState>('access', () => ({ access_user: '', access_roles: null }));

const is_record = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** A role as the server lists it: a name and its permissions, each with an action. */
export function read_role(value: unknown): Role {
  if (!is_record(value) || typeof value.name !== 'string') throw unexpected('a role has no name');
  const permissions = value.permissions ?? [];
  if (!Array.isArray(permissions) || permissions.some((p) => !is_record(p) || typeof p.action !== 'string')) {
    throw unexpected(`a permission of the role ${value.name} has no action`);
  }
  return { name: value.name, permissions: permissions as Permission[] };
}

/**
 * GET /v1/users/own-info: the user's name and roles. A server with access control lists the roles; one
 * without states none, and so does one whose user has no role at all (who may then do nothing but this).
 */
export function read_own_info(value: unknown): AccessState {
  if (!is_record(value) || typeof value.username !== 'string') throw unexpected('the user information has no user name');
  const roles = Array.isArray(value.roles) ? value.roles.map(read_role) : [];
  return { access_user: value.username, access_roles: roles.length > 0 ? roles : null };
}

/**
 * Reads the connected user's roles (again). A failure keeps what was known: after a connect, nothing, so a
 * server without the endpoint leaves everything allowed. The same roles read again redraw nothing.
 */
export function load_access(wb: Workbench): Promise<void> {
  return run_request(wb, {
    part: access_part,
    failed: () => undefined,
    work: (db) => db.json({ path: OWN_INFO_PATH }, read_own_info),
    apply: (info) => {
      const known = wb.store.read(access_part);
      if (known.access_user === info.access_user && JSON.stringify(known.access_roles) === JSON.stringify(info.access_roles)) return;
      wb.store.write(access_part, info);
    },
  });
}

/** Whether the connected user may take `action` on `target`, and the reason when not. Everything is allowed without access control. */
export function may(wb: Workbench, action: string, target: Target = {}): Permit {
  const roles = wb.store.read(access_part).access_roles;
  return roles === null ? ALLOWED : permit(roles, action, target);
}

/** Whether the connected user may take any of `actions` on anything: the Users and roles view is shown to those who may. */
export function may_any(wb: Workbench, actions: readonly string[]): boolean {
  const roles = wb.store.read(access_part).access_roles;
  return roles !== null && actions.some((action) => roles_allow(roles, action));
}

export const access_model: ViewModel = {
  connected(wb, outcome) {
    drop_request(wb, access_part);
    wb.store.write(access_part, access_part.initial({}));
    // An anonymous caller is no user (the server answers 401): only a connect with a key has roles to read.
    if (outcome && outcome.connection.api_key !== '') void load_access(wb);
  },
};

/**
 * The transfer of a workbench, reading the user's roles again after each reply of the connected database
 * while the server has access control: one read at a time, and one more after it when replies came meanwhile.
 */
export function rereading_access(wb: Workbench, fetch: HttpFetch): HttpFetch {
  let reading: Promise<void> | null = null;
  let again = false;
  const reread = () => {
    if (reading) {
      again = true;
      return;
    }
    reading = load_access(wb).finally(() => {
      reading = null;
      if (again) {
        again = false;
        reread();
      }
    });
  };
  return async (url, options) => {
    const reply = await fetch(url, options);
    const address = typeof url === 'string' ? url : String(url);
    const connection = session(wb).connection;
    const ours = connection !== null && address.startsWith(connection.base_url) && !address.startsWith(connection.base_url + OWN_INFO_PATH);
    if (ours && wb.store.read(access_part).access_roles !== null) reread();
    return reply;
  };
}
