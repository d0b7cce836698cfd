// The part of the Users and roles view: the database users and the roles as last read, the form to create a
// user, the key shown once, the action waiting for confirmation, and the role being created or edited.

import type { Permission, Role } from '../access/permissions.ts';
import { define_part } from '../state/store.ts';

/** A database user as the server lists it. */
export interface DbUser {
  userId: string;
  /** `db_user` (created through the API) or `db_env_user` (set up by the server's environment). */
  dbUserType: string;
  active: boolean;
  roles: string[];
  /** The first letters of its key, so that keys can be told apart without being shown. */
  apiKeyFirstLetters: string;
}

/** An action on a user or role that waits for the user's confirmation. */
export type PendingChange =
  | { kind: 'delete_user' | 'rotate_key' | 'deactivate_user'; user: string }
  | { kind: 'revoke_role'; user: string; role: string }
  | { kind: 'delete_role'; role: string };

/** A role in the editor: its name, and the permissions as they were read (none for a new role) and as edited. */
export interface RoleDraft {
  name: string;
  is_new: boolean;
  original: Permission[];
  permissions: Permission[];
}

export interface UsersState {
  db_users: DbUser[];
  roles: Role[];
  users_loading: boolean;
  /** The view's error line. */
  users_error: string;
  new_user_name: string;
  /**
   * A key the server just made (a new user's, or a rotated one), shown once with the user it belongs to;
   * emptied when its dialog closes, and never kept anywhere else.
   */
  shown_key: { user: string; key: string } | null;
  key_copied: boolean;
  pending_change: PendingChange | null;
  /** The role chosen to assign, by user. */
  assign_choice: Record<string, string>;
  role_draft: RoleDraft | null;
  role_error: string;
  changing: boolean;
}

export const users_part = define_part<UsersState>('users', () => ({
  db_users: [],
  roles: [],
  users_loading: false,
  users_error: '',
  new_user_name: '',
  shown_key: null,
  key_copied: false,
  pending_change: null,
  assign_choice: {},
  role_draft: null,
  role_error: '',
  changing: false,
}));
