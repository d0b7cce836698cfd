// The Backups view's part: the backends the server offers with their backups, the form of a new backup,
// the restore waiting for its confirmation, and the backup or restore whose progress the view follows.

import type { BackupEntry } from '../database/records.ts';
import { define_part } from '../state/store.ts';

/** Which collections a backup or a restore takes: all, only the chosen ones, or all but the chosen ones. */
export type BackupScope = 'all' | 'include' | 'exclude';

/** A backup or a restore in progress, or its outcome. */
export interface FollowedOperation {
  kind: 'backup' | 'restore';
  backend: string;
  id: string;
  /** The collections it takes, as the server answered when it started. */
  collections: string[];
  status: string;
  /** The server's message once it failed or was cancelled. */
  error: string;
}

/** A restore asked for, waiting for its confirmation. */
export interface RestoreRequest {
  backend: string;
  id: string;
  /** The collections the backup holds. */
  available: string[];
  scope: BackupScope;
  chosen: string[];
}

export interface BackupsState {
  /** The backends of the enabled backup modules ("filesystem", ...); none before the first read. */
  backup_backends: string[] | null;
  /** The backups of each backend. */
  backup_lists: Readonly<Record<string, BackupEntry[]>>;
  backups_loading: boolean;
  backups_error: string;
  /** The form of a new backup. */
  backup_backend: string;
  backup_id: string;
  backup_scope: BackupScope;
  backup_chosen: string[];
  backup_starting: boolean;
  /** A refused start, restore or cancel, in the server's words. */
  backup_action_error: string;
  restore_request: RestoreRequest | null;
  followed: FollowedOperation | null;
}

export const backups_part = define_part<BackupsState>('backups', () => ({
  backup_backends: null,
  backup_lists: {},
  backups_loading: false,
  backups_error: '',
  backup_backend: '',
  backup_id: '',
  backup_scope: 'all',
  backup_chosen: [],
  backup_starting: false,
  backup_action_error: '',
  restore_request: null,
  followed: null,
}));
