// The Backups view's model: reads the backends and their backups, starts a backup or a restore, follows
// its progress until it ends, and cancels it. The server runs both in the background: starting one only
// says it started, so the view reads its status until SUCCESS, FAILED or CANCELED.

import { backups_path, META_PATH, restore_path, SCHEMA_PATH } from '../database/paths.ts';
import { read_backup_status, read_backups, read_meta, read_schema } from '../database/replies.ts';
import { collection_name, schema_collections, type BackupEntry } from '../database/records.ts';
import { drop_request, run_request, type RunContext } from '../state/requests.ts';
import { add_collection } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { backups_part, type BackupScope, type FollowedOperation, type RestoreRequest } from './backups_state.ts';

export const backups_model: ViewModel = {
  show: (wb) => void load_backups(wb),
  // What the view showed belongs to the database before.
  connected(wb) {
    drop_request(wb, backups_part);
    drop_request(wb, backups_part, 'follow');
    wb.store.write(backups_part, backups_part.initial({}));
  },
};

const MODULE_PREFIX = 'backup-';

/** The backends of the enabled backup modules: "backup-filesystem" offers the backend "filesystem". */
export function backup_backends(modules: readonly string[]): string[] {
  return modules.filter((m) => m.startsWith(MODULE_PREFIX) && m.length > MODULE_PREFIX.length).map((m) => m.slice(MODULE_PREFIX.length));
}

/** Where a backup or restore stands once it ended. */
export const FINAL_STATUSES = ['SUCCESS', 'FAILED', 'CANCELED'];
export const is_running = (status: string): boolean => status !== '' && !FINAL_STATUSES.includes(status);

/** How often the view reads the status of a backup or restore in progress. */
export const FOLLOW_MS = 1000;

/** The collections a request names: all (no list), only the chosen ones, or all but them. */
export function scope_body(scope: BackupScope, chosen: readonly string[]): { include?: string[]; exclude?: string[] } {
  if (scope === 'include') return { include: [...chosen] };
  if (scope === 'exclude') return { exclude: [...chosen] };
  return {};
}

/** The collections a restore brings back: those of the backup the scope keeps. */
export function restored_collections(request: RestoreRequest): string[] {
  if (request.scope === 'include') return request.available.filter((c) => request.chosen.includes(c));
  if (request.scope === 'exclude') return request.available.filter((c) => !request.chosen.includes(c));
  return request.available;
}

/** Reads the enabled backup modules, then the backups of each of their backends. */
export function load_backups(wb: Workbench): Promise<void> {
  return run_request(wb, {
    part: backups_part,
    busy: 'backups_loading',
    error: 'backups_error',
    failure: 'Unable to read the backups',
    work: async (db) => {
      const backends = backup_backends((await db.json({ path: META_PATH }, read_meta)).modules);
      const lists = await Promise.all(backends.map((backend) => db.json({ path: backups_path(backend) }, read_backups)));
      return { backends, lists: Object.fromEntries(backends.map((backend, i) => [backend, lists[i]!])) };
    },
    apply: ({ backends, lists }) =>
      wb.store.write(backups_part, (state) => ({
        backup_backends: backends,
        backup_lists: lists,
        backup_backend: backends.includes(state.backup_backend) ? state.backup_backend : (backends[0] ?? ''),
      })),
  });
}

export function set_backup_form(wb: Workbench, change: { backup_backend?: string; backup_id?: string; backup_scope?: BackupScope }): void {
  wb.store.write(backups_part, change);
}

/** Adds a collection to the chosen ones, or takes it out. */
export function toggle_backup_collection(wb: Workbench, collection: string): void {
  wb.store.write(backups_part, (state) => ({ backup_chosen: toggled(state.backup_chosen, collection) }));
}

const toggled = (list: readonly string[], item: string): string[] => (list.includes(item) ? list.filter((x) => x !== item) : [...list, item]);

/** Starts a backup as the form describes it, and follows it. */
export async function create_backup(wb: Workbench): Promise<void> {
  const { backup_backend: backend, backup_id, backup_scope, backup_chosen } = wb.store.read(backups_part);
  const id = backup_id.trim();
  let started = null as BackupEntry | null;
  await run_request(wb, {
    part: backups_part,
    channel: 'start',
    busy: 'backup_starting',
    error: 'backup_action_error',
    failure: 'Unable to start the backup',
    work: (db) => db.json({ method: 'POST', path: backups_path(backend), body: { id, ...scope_body(backup_scope, backup_chosen) } }, read_backup_status),
    apply: (entry) => void (started = entry),
  });
  if (started) await follow(wb, { kind: 'backup', backend, id, collections: started.collections, status: started.status, error: '' });
}

/** Asks to restore a backup: the view names the collections and waits for a confirmation. */
export function ask_restore(wb: Workbench, backend: string, backup: BackupEntry): void {
  wb.store.write(backups_part, {
    restore_request: { backend, id: backup.id, available: backup.collections, scope: 'all', chosen: [] },
    backup_action_error: '',
  });
}

export function set_restore_scope(wb: Workbench, scope: BackupScope): void {
  wb.store.write(backups_part, (state) => ({ restore_request: state.restore_request && { ...state.restore_request, scope } }));
}

export function toggle_restore_collection(wb: Workbench, collection: string): void {
  wb.store.write(backups_part, (state) => ({ restore_request: state.restore_request && { ...state.restore_request, chosen: toggled(state.restore_request.chosen, collection) } }));
}

export function dismiss_restore(wb: Workbench): void {
  wb.store.write(backups_part, { restore_request: null });
}

/** Starts the confirmed restore and follows it. */
export async function confirm_restore(wb: Workbench): Promise<void> {
  const request = wb.store.read(backups_part).restore_request;
  if (!request) return;
  let started = null as BackupEntry | null;
  await run_request(wb, {
    part: backups_part,
    channel: 'start',
    busy: 'backup_starting',
    error: 'backup_action_error',
    failure: 'Unable to start the restore',
    work: (db) => db.json({ method: 'POST', path: restore_path(request.backend, request.id), body: scope_body(request.scope, request.chosen) }, read_backup_status),
    apply: (entry) => {
      started = entry;
      wb.store.write(backups_part, { restore_request: null });
    },
  });
  if (started) await follow(wb, { kind: 'restore', backend: request.backend, id: request.id, collections: started.collections, status: started.status, error: '' });
}

const status_path = (op: FollowedOperation): string => (op.kind === 'backup' ? backups_path(op.backend, op.id) : restore_path(op.backend, op.id));

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => (clearTimeout(timer), resolve()), { once: true });
  });
}

/** Reads the status of a backup or restore until it ends; then the lists, and the schema of restored collections. */
export async function follow(wb: Workbench, operation: FollowedOperation): Promise<void> {
  wb.store.write(backups_part, { followed: operation });
  let ended = false;
  await run_request(wb, {
    part: backups_part,
    channel: 'follow',
    failed: (message) => wb.store.write(backups_part, (state) => ({ followed: state.followed && { ...state.followed, error: message } })),
    work: async (db) => {
      let current = operation;
      while (is_running(current.status) && db.run.current()) {
        await pause(FOLLOW_MS, db.run.signal);
        const status = await db.json({ path: status_path(current) }, read_backup_status);
        current = { ...current, status: status.status, error: status.error };
        if (db.run.current()) wb.store.write(backups_part, { followed: current });
      }
      if (current.kind === 'restore' && current.status === 'SUCCESS') await show_restored(wb, db, current.collections);
      return current;
    },
    apply: () => void (ended = true),
  });
  if (ended) await load_backups(wb);
}

/** Restored collections join the loaded schema, as the server now defines them. */
async function show_restored(wb: Workbench, db: RunContext, restored: readonly string[]): Promise<void> {
  const schema = await db.json({ path: SCHEMA_PATH }, read_schema);
  for (const definition of schema_collections(schema)) if (restored.includes(collection_name(definition)) && db.run.current()) add_collection(wb, definition);
}

/** Asks the server to cancel the followed backup or restore; the view goes on following it to CANCELED. */
export function cancel_followed(wb: Workbench): Promise<void> {
  const op = wb.store.read(backups_part).followed;
  if (!op || !is_running(op.status)) return Promise.resolve();
  return run_request(wb, {
    part: backups_part,
    channel: 'cancel',
    error: 'backup_action_error',
    failure: `Unable to cancel the ${op.kind}`,
    work: (db) => db.call({ method: 'DELETE', path: status_path(op) }),
  });
}

/** Cancels a listed backup that is still running (one the view did not start, say), and follows it. */
export function cancel_backup(wb: Workbench, backend: string, backup: BackupEntry): Promise<void> {
  void follow(wb, { kind: 'backup', backend, id: backup.id, collections: backup.collections, status: backup.status, error: '' });
  return cancel_followed(wb);
}
