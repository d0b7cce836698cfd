// The Backups view: the backups of each backend the server offers, with their status and collections;
// the form of a new backup; the restore of a listed one, after a confirmation that names its collections;
// and the progress of the backup or restore the view follows, which can be cancelled while it runs.

import type { BackupEntry } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import { collection_name } from '../database/records.ts';
import {
  ask_restore, cancel_backup, cancel_followed, confirm_restore, create_backup, dismiss_restore, is_running, load_backups, restored_collections,
  set_backup_form, set_restore_scope, toggle_backup_collection, toggle_restore_collection,
} from './backups.ts';
import { backups_part, type BackupScope, type BackupsState, type FollowedOperation, type RestoreRequest } from './backups_state.ts';
import './backups.css';

/** What the view says when the server has no backup module. */
export const NO_BACKUP_MODULE =
  'This server has no backup module. Enable one with the server setting ENABLE_MODULES, for example ENABLE_MODULES=backup-filesystem with BACKUP_FILESYSTEM_PATH set to a folder for the backups (or backup-s3, backup-gcs, backup-azure with their own settings).';

const SCOPES: [BackupScope, string][] = [
  ['all', 'All collections'],
  ['include', 'Only the chosen'],
  ['exclude', 'All but the chosen'],
];

const time = (iso: string): string => (iso === '' ? '–' : iso.replace('T', ' ').replace(/\.\d+Z$/, 'Z'));

function ScopeChooser({ name, scope, choices, chosen, onScope, onToggle }: {
  name: string;
  scope: BackupScope;
  choices: string[];
  chosen: string[];
  onScope: (scope: BackupScope) => void;
  onToggle: (collection: string) => void;
}) {
  return (
    <>
      <div class="toggle-group" role="radiogroup" aria-label={`${name} collections`}>
        {SCOPES.map(([value, label]) => (
          <label key={value}>
            <input type="radio" name={`${name}-scope`} value={value} checked={scope === value} onChange={() => onScope(value)} />
            {label}
          </label>
        ))}
      </div>
      {scope !== 'all' && (
        <fieldset class="backup-collections">
          <legend>{scope === 'include' ? 'Collections to take' : 'Collections to leave out'}</legend>
          {choices.map((c) => (
            <label key={c}>
              <input type="checkbox" checked={chosen.includes(c)} onChange={() => onToggle(c)} />
              {c}
            </label>
          ))}
        </fieldset>
      )}
    </>
  );
}

function CreateForm({ wb, state, names }: { wb: Workbench; state: BackupsState; names: string[] }) {
  const backends = state.backup_backends ?? [];
  const running = state.followed !== null && is_running(state.followed.status);
  const empty_choice = state.backup_scope === 'include' && state.backup_chosen.length === 0;
  return (
    <section class="backup-form" aria-labelledby="backup-create-title">
      <h3 id="backup-create-title">New backup</h3>
      <div class="backup-fields">
        {backends.length > 1 && (
          <label>
            Backend
            <select value={state.backup_backend} onChange={(e) => set_backup_form(wb, { backup_backend: e.currentTarget.value })}>
              {backends.map((b) => (
                <option key={b} value={b}>
                  {b}
                </option>
              ))}
            </select>
          </label>
        )}
        <label>
          Backup id
          <input
            type="text"
            value={state.backup_id}
            placeholder="lowercase letters, digits, _ and -"
            onInput={(e) => set_backup_form(wb, { backup_id: e.currentTarget.value })}
          />
        </label>
      </div>
      <ScopeChooser
        name="Backup"
        scope={state.backup_scope}
        choices={names}
        chosen={state.backup_chosen}
        onScope={(backup_scope) => set_backup_form(wb, { backup_scope })}
        onToggle={(c) => toggle_backup_collection(wb, c)}
      />
      <button
        type="button"
        disabled={state.backup_starting || running || state.backup_id.trim() === '' || empty_choice}
        onClick={() => void create_backup(wb)}
      >
        {state.backup_starting ? 'Starting…' : 'Create backup'}
      </button>
    </section>
  );
}

function Progress({ wb, op }: { wb: Workbench; op: FollowedOperation }) {
  const running = is_running(op.status);
  const what = op.kind === 'backup' ? 'Backup' : 'Restore of';
  return (
    <section class={`backup-progress status-${op.status.toLowerCase()}`} aria-labelledby="backup-progress-title" aria-live="polite">
      <h3 id="backup-progress-title">
        {what} {op.id} on {op.backend}: <span class="backup-status">{op.status}</span>
      </h3>
      {op.collections.length > 0 && <p class="help-line">Collections: {op.collections.join(', ')}</p>}
      {op.error !== '' && (
        <p class="error-message" role="alert">
          {op.error}
        </p>
      )}
      {running && (
        <button type="button" class="secondary" onClick={() => void cancel_followed(wb)}>
          Cancel {op.kind}
        </button>
      )}
    </section>
  );
}

function RestoreConfirm({ wb, request, starting, existing }: { wb: Workbench; request: RestoreRequest; starting: boolean; existing: string[] }) {
  const restored = restored_collections(request);
  const present = restored.filter((c) => existing.includes(c));
  return (
    <div class="backup-confirm" role="alertdialog" aria-labelledby="restore-confirm-text">
      <ScopeChooser
        name="Restore"
        scope={request.scope}
        choices={request.available}
        chosen={request.chosen}
        onScope={(scope) => set_restore_scope(wb, scope)}
        onToggle={(c) => toggle_restore_collection(wb, c)}
      />
      <p id="restore-confirm-text">
        {restored.length === 0
          ? 'Choose the collections to restore.'
          : `Restore ${restored.join(', ')} from backup ${request.id} on ${request.backend}?`}
      </p>
      {present.length > 0 && (
        <p class="help-line">
          {present.join(', ')} {present.length === 1 ? 'exists' : 'exist'} in this database: the server restores only collections that do not exist.
        </p>
      )}
      <button type="button" disabled={starting || restored.length === 0} onClick={() => void confirm_restore(wb)}>
        {starting ? 'Starting…' : 'Restore'}
      </button>
      <button type="button" class="secondary" onClick={() => dismiss_restore(wb)}>
        Cancel
      </button>
    </div>
  );
}

function BackendTable({ wb, backend, list, busy }: { wb: Workbench; backend: string; list: BackupEntry[]; busy: boolean }) {
  return (
    <table class="cluster-table backup-table" aria-label={`Backups on ${backend}`}>
      <caption>Backups on {backend}</caption>
      <thead>
        <tr>
          <th scope="col">Backup</th>
          <th scope="col">Status</th>
          <th scope="col">Collections</th>
          <th scope="col">Started</th>
          <th scope="col">Completed</th>
          <th scope="col">Action</th>
        </tr>
      </thead>
      <tbody>
        {list.length === 0 && (
          <tr>
            <td colSpan={6}>No backups yet.</td>
          </tr>
        )}
        {list.map((b) => (
          <tr key={b.id}>
            <th scope="row">{b.id}</th>
            <td>{b.status}</td>
            <td>{b.collections.join(', ')}</td>
            <td>{time(b.started)}</td>
            <td>{time(b.completed)}</td>
            <td>
              {b.status === 'SUCCESS' && (
                <button type="button" class="secondary" disabled={busy} aria-label={`Restore ${b.id}`} onClick={() => ask_restore(wb, backend, b)}>
                  Restore…
                </button>
              )}
              {is_running(b.status) && (
                <button type="button" class="secondary" disabled={busy} aria-label={`Cancel ${b.id}`} onClick={() => void cancel_backup(wb, backend, b)}>
                  Cancel
                </button>
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function BackupsPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, backups_part);
  const session = use_part(wb.store, session_part);
  const names = collections(session).map(collection_name);
  const backends = state.backup_backends;
  const running = state.followed !== null && is_running(state.followed.status);
  return (
    <div class="work-area backups-view view-stack">
      <section aria-labelledby="backups-title">
        <div class="panel-title">
          <h2 id="backups-title">Backups</h2>
          <div class="panel-actions">
            <button type="button" class="secondary" aria-label="Refresh backups" disabled={state.backups_loading} onClick={() => void load_backups(wb)}>
              Refresh
            </button>
          </div>
        </div>
        <BusyNote busy={state.backups_loading} />
        {state.backups_error !== '' && (
          <p class="error-message" role="alert">
            {state.backups_error}
          </p>
        )}
        {backends !== null && backends.length === 0 && <p class="empty-state backup-module-missing">{NO_BACKUP_MODULE}</p>}
        {(backends ?? []).map((backend) => (
          <BackendTable key={backend} wb={wb} backend={backend} list={state.backup_lists[backend] ?? []} busy={running || state.backup_starting} />
        ))}
        {state.restore_request && <RestoreConfirm wb={wb} request={state.restore_request} starting={state.backup_starting} existing={names} />}
        {state.backup_action_error !== '' && (
          <p class="error-message backup-action-error" role="alert">
            {state.backup_action_error}
          </p>
        )}
      </section>
      {state.followed && <Progress wb={wb} op={state.followed} />}
      {backends !== null && backends.length > 0 && <CreateForm wb={wb} state={state} names={names} />}
    </div>
  );
}
