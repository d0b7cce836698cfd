// The Users and roles view: the database users with their roles and the actions on them, the roles with
// their permissions by kind, the editor of a role, the confirmation of destructive changes, and the
// dialog that shows a new key once.

import { permit_title, use_may } from '../access/permitted.tsx';
import { action_kind, KIND_ACTIONS, KIND_FIELDS, PERMISSION_KINDS, permission_field, type Permission, type PermissionKind, type Role } from '../access/permissions.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import {
  activate_user,
  add_permission,
  ask_change,
  assign_role,
  cancel_change,
  cancel_role,
  choose_role_to_assign,
  close_key,
  confirm_change,
  copy_key,
  create_user,
  remove_permission,
  save_role,
  set_new_user_name,
  set_permission,
  set_role_name,
  start_role,
} from './users.ts';
import { users_part, type PendingChange, type UsersState } from './users_state.ts';
import './users.css';

/** The question a confirmation asks. */
function question(pending: PendingChange): string {
  switch (pending.kind) {
    case 'delete_user':
      return `Delete the user ${pending.user}? Its key stops working at once.`;
    case 'deactivate_user':
      return `Deactivate the user ${pending.user}? Its key is refused until it is activated again.`;
    case 'rotate_key':
      return `Rotate the key of ${pending.user}? The current key stops working at once.`;
    case 'revoke_role':
      return `Revoke the role ${pending.role} from ${pending.user}?`;
    case 'delete_role':
      return `Delete the role ${pending.role}? Every user loses what it allowed.`;
  }
}

/** A permission's resource in words: "collection Article, tenant *". */
function resource_text(permission: Permission): string {
  const kind = action_kind(permission.action);
  if (!kind) return '';
  return KIND_FIELDS[kind].map(([field]) => `${field} ${permission_field(permission, field)}`).join(', ');
}

function KeyDialog({ wb, state }: { wb: Workbench; state: UsersState }) {
  const shown = state.shown_key;
  if (!shown) return null;
  return (
    <div class="key-dialog" role="dialog" aria-label={`Key of ${shown.user}`}>
      <p>
        The key of <strong>{shown.user}</strong>. Copy it now: it is shown only this once.
      </p>
      <code class="key-text">{shown.key}</code>
      <div class="key-actions">
        <button type="button" onClick={() => void copy_key(wb)}>
          {state.key_copied ? 'Copied' : 'Copy key'}
        </button>
        <button type="button" class="secondary" onClick={() => close_key(wb)}>
          Close
        </button>
      </div>
    </div>
  );
}

function Confirmation({ wb, state }: { wb: Workbench; state: UsersState }) {
  const pending = state.pending_change;
  if (!pending) return null;
  return (
    <div class="users-confirm" role="alertdialog" aria-label="Confirm the change">
      <p>{question(pending)}</p>
      <button type="button" class="users-danger" disabled={state.changing} onClick={() => void confirm_change(wb)}>
        Confirm
      </button>
      <button type="button" class="secondary" onClick={() => cancel_change(wb)}>
        Cancel
      </button>
    </div>
  );
}

function UsersTable({ wb, state }: { wb: Workbench; state: UsersState }) {
  const may = use_may(wb);
  const may_create = may('create_users');
  return (
    <section class="users-section" aria-labelledby="users-heading">
      <h2 id="users-heading">Database users</h2>
      <form
        class="users-create"
        onSubmit={(e) => {
          e.preventDefault();
          void create_user(wb);
        }}
      >
        <input aria-label="New user name" placeholder="User name" value={state.new_user_name} onInput={(e) => set_new_user_name(wb, e.currentTarget.value)} />
        <button type="submit" disabled={state.changing || state.new_user_name.trim() === '' || !may_create.allowed} title={permit_title(may_create)}>
          Create user
        </button>
      </form>
      <table class="users-table" aria-label="Database users">
        <thead>
          <tr>
            <th scope="col">User</th>
            <th scope="col">Status</th>
            <th scope="col">Key</th>
            <th scope="col">Roles</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {state.db_users.map((user) => {
            const name = user.userId;
            const from_env = user.dbUserType === 'db_env_user';
            const update = may('update_users', { name });
            const remove = may('delete_users', { name });
            const assign = may('assign_and_revoke_users', { name });
            const assignable = state.roles.map((r) => r.name).filter((r) => !user.roles.includes(r));
            return (
              <tr key={name} aria-label={`User ${name}`}>
                <th scope="row">{name}</th>
                <td>{user.active ? 'active' : 'inactive'}</td>
                <td>{from_env ? 'set by the server' : user.apiKeyFirstLetters ? `${user.apiKeyFirstLetters}…` : ''}</td>
                <td>
                  <ul class="role-chips">
                    {user.roles.map((role) => (
                      <li key={role}>
                        {role}
                        {!from_env && (
                          <button
                            type="button"
                            class="chip-remove"
                            aria-label={`Revoke ${role} from ${name}`}
                            disabled={!assign.allowed}
                            title={permit_title(assign, `Revoke ${role}`)}
                            onClick={() => ask_change(wb, { kind: 'revoke_role', user: name, role })}
                          >
                            ×
                          </button>
                        )}
                      </li>
                    ))}
                  </ul>
                  {!from_env && (
                    <span class="assign-row">
                      <select aria-label={`Role to assign to ${name}`} value={state.assign_choice[name] ?? ''} onChange={(e) => choose_role_to_assign(wb, name, e.currentTarget.value)}>
                        <option value="">Choose a role</option>
                        {assignable.map((role) => (
                          <option key={role} value={role}>
                            {role}
                          </option>
                        ))}
                      </select>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={`Assign the role to ${name}`}
                        disabled={state.changing || !(state.assign_choice[name] ?? '') || !assign.allowed}
                        title={permit_title(assign)}
                        onClick={() => void assign_role(wb, name)}
                      >
                        Assign
                      </button>
                    </span>
                  )}
                </td>
                <td class="user-actions">
                  {!from_env && (
                    <>
                      <button type="button" class="secondary" aria-label={`Rotate key of ${name}`} disabled={!update.allowed} title={permit_title(update)} onClick={() => ask_change(wb, { kind: 'rotate_key', user: name })}>
                        Rotate key
                      </button>
                      {user.active ? (
                        <button type="button" class="secondary" aria-label={`Deactivate ${name}`} disabled={!update.allowed} title={permit_title(update)} onClick={() => ask_change(wb, { kind: 'deactivate_user', user: name })}>
                          Deactivate
                        </button>
                      ) : (
                        <button type="button" class="secondary" aria-label={`Activate ${name}`} disabled={state.changing || !update.allowed} title={permit_title(update)} onClick={() => void activate_user(wb, name)}>
                          Activate
                        </button>
                      )}
                      <button type="button" class="users-danger" aria-label={`Delete ${name}`} disabled={!remove.allowed} title={permit_title(remove)} onClick={() => ask_change(wb, { kind: 'delete_user', user: name })}>
                        Delete
                      </button>
                    </>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}

function RoleCard({ wb, role }: { wb: Workbench; role: Role }) {
  const may = use_may(wb);
  const update = may('update_roles', { name: role.name });
  const remove = may('delete_roles', { name: role.name });
  const kinds = PERMISSION_KINDS.filter((kind) => role.permissions.some((p) => action_kind(p.action) === kind));
  const other = role.permissions.filter((p) => action_kind(p.action) === null);
  return (
    <article class="role-card" aria-label={`Role ${role.name}`}>
      <header class="role-head">
        <h3>{role.name}</h3>
        <button type="button" class="secondary" aria-label={`Edit the role ${role.name}`} disabled={!update.allowed} title={permit_title(update)} onClick={() => start_role(wb, role)}>
          Edit
        </button>
        <button type="button" class="users-danger" aria-label={`Delete the role ${role.name}`} disabled={!remove.allowed} title={permit_title(remove)} onClick={() => ask_change(wb, { kind: 'delete_role', role: role.name })}>
          Delete
        </button>
      </header>
      <dl class="role-permissions">
        {kinds.map((kind) => (
          <div key={kind}>
            <dt>{kind}</dt>
            <dd>
              <ul>
                {role.permissions
                  .filter((p) => action_kind(p.action) === kind)
                  .map((p, i) => (
                    <li key={i}>
                      <code>{p.action}</code> {resource_text(p)}
                    </li>
                  ))}
              </ul>
            </dd>
          </div>
        ))}
        {other.length > 0 && (
          <div>
            <dt>other</dt>
            <dd>{other.map((p) => p.action).join(', ')}</dd>
          </div>
        )}
      </dl>
    </article>
  );
}

function PermissionRow({ wb, permission, index }: { wb: Workbench; permission: Permission; index: number }) {
  const kind = action_kind(permission.action) ?? 'data';
  const label = `Permission ${index + 1}`;
  return (
    <li class="permission-row" aria-label={label}>
      <select aria-label={`Kind of ${label}`} value={kind} onChange={(e) => set_permission(wb, index, { kind: e.currentTarget.value as PermissionKind })}>
        {PERMISSION_KINDS.map((k) => (
          <option key={k} value={k}>
            {k}
          </option>
        ))}
      </select>
      <select aria-label={`Action of ${label}`} value={permission.action} onChange={(e) => set_permission(wb, index, { action: e.currentTarget.value })}>
        {KIND_ACTIONS[kind].map((action) => (
          <option key={action} value={action}>
            {action}
          </option>
        ))}
      </select>
      {KIND_FIELDS[kind].map(([field]) => (
        <label key={field}>
          {field}
          <input aria-label={`${field} of ${label}`} value={permission_field(permission, field)} onInput={(e) => set_permission(wb, index, { field: [field, e.currentTarget.value] })} />
        </label>
      ))}
      <button type="button" class="secondary" aria-label={`Remove ${label}`} onClick={() => remove_permission(wb, index)}>
        Remove
      </button>
    </li>
  );
}

function RoleEditor({ wb, state }: { wb: Workbench; state: UsersState }) {
  const draft = state.role_draft;
  if (!draft) return null;
  return (
    <form
      class="role-editor"
      aria-label={draft.is_new ? 'New role' : `Edit the role ${draft.name}`}
      onSubmit={(e) => {
        e.preventDefault();
        void save_role(wb);
      }}
    >
      <label>
        Role name
        <input value={draft.name} disabled={!draft.is_new} onInput={(e) => set_role_name(wb, e.currentTarget.value)} />
      </label>
      <ol class="permission-rows">
        {draft.permissions.map((p, i) => (
          <PermissionRow key={i} wb={wb} permission={p} index={i} />
        ))}
      </ol>
      <div class="role-editor-actions">
        <button type="button" class="secondary" onClick={() => add_permission(wb, 'data')}>
          Add permission
        </button>
        <button type="submit" disabled={state.changing}>
          Save role
        </button>
        <button type="button" class="secondary" onClick={() => cancel_role(wb)}>
          Cancel
        </button>
      </div>
      {state.role_error !== '' && (
        <div class="error-message" role="alert">
          {state.role_error}
        </div>
      )}
    </form>
  );
}

export function UsersView({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, users_part);
  const may_create_role = use_may(wb)('create_roles');
  return (
    <div class="users-view">
      <BusyNote busy={state.users_loading} />
      {state.users_error !== '' && (
        <div class="error-message" role="alert">
          {state.users_error}
        </div>
      )}
      <KeyDialog wb={wb} state={state} />
      <Confirmation wb={wb} state={state} />
      <UsersTable wb={wb} state={state} />
      <section class="users-section" aria-labelledby="roles-heading">
        <div class="roles-title">
          <h2 id="roles-heading">Roles</h2>
          <button type="button" disabled={!may_create_role.allowed || state.role_draft !== null} title={permit_title(may_create_role)} onClick={() => start_role(wb, null)}>
            New role
          </button>
        </div>
        <RoleEditor wb={wb} state={state} />
        <div class="role-list">
          {state.roles.map((role) => (
            <RoleCard key={role.name} wb={wb} role={role} />
          ))}
        </div>
      </section>
    </div>
  );
}
