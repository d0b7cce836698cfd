// The Aliases view's model: reads the aliases after every connect (the rail shows each collection's) and
// when the view is shown; creates, repoints and deletes them, reading the list again after each change.

import { aliases_path } from '../database/paths.ts';
import { read_aliases } from '../database/replies.ts';
import { drop_request, run_request, type RunContext } from '../state/requests.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { aliases_part } from './aliases_state.ts';

export const aliases_model: ViewModel = {
  show: (wb) => void load_aliases(wb),
  connected(wb, outcome) {
    drop_request(wb, aliases_part);
    wb.store.write(aliases_part, aliases_part.initial({}));
    if (outcome) void load_aliases(wb, { quiet: true });
  },
};

/**
 * Reads the aliases. After a connect the read is quiet: a server of a release without aliases, or a user
 * not allowed to read them, leaves the rail without aliases and no error; the view shows the refusal.
 */
export function load_aliases(wb: Workbench, { quiet = false } = {}): Promise<void> {
  return run_request(wb, {
    part: aliases_part,
    busy: 'aliases_loading',
    ...(quiet ? { failed: () => undefined } : { error: 'aliases_error' as const }),
    failure: 'Unable to read the aliases',
    work: (db) => db.json({ path: aliases_path() }, read_aliases),
    apply: (alias_list) => wb.store.write(aliases_part, { alias_list }),
  });
}

export function set_alias_form(wb: Workbench, change: { alias_name?: string; alias_target?: string }): void {
  wb.store.write(aliases_part, change);
}

/** Runs a change of the aliases, then reads them again; `done` applies to the view once it succeeded. */
async function change_aliases(wb: Workbench, failure: string, work: (db: RunContext) => Promise<unknown>, done: () => void): Promise<void> {
  let changed = false;
  await run_request(wb, {
    part: aliases_part,
    channel: 'change',
    busy: 'alias_saving',
    error: 'alias_action_error',
    failure,
    work,
    apply: () => {
      changed = true;
      done();
    },
  });
  if (changed) await load_aliases(wb);
}

export function create_alias(wb: Workbench): Promise<void> {
  const { alias_name, alias_target } = wb.store.read(aliases_part);
  const alias = alias_name.trim();
  return change_aliases(
    wb,
    `Unable to create the alias ${alias}`,
    (db) => db.call({ method: 'POST', path: aliases_path(), body: { alias, class: alias_target } }),
    () => wb.store.write(aliases_part, { alias_name: '' }),
  );
}

export function start_repoint(wb: Workbench, alias: string, collection: string): void {
  wb.store.write(aliases_part, { alias_repointing: { alias, collection }, alias_deleting: '', alias_action_error: '' });
}

export function choose_repoint_target(wb: Workbench, collection: string): void {
  wb.store.write(aliases_part, (state) => ({ alias_repointing: state.alias_repointing && { ...state.alias_repointing, collection } }));
}

export function stop_alias_action(wb: Workbench): void {
  wb.store.write(aliases_part, { alias_repointing: null, alias_deleting: '' });
}

/** Points the alias being repointed to the chosen collection. */
export function repoint_alias(wb: Workbench): Promise<void> {
  const repointing = wb.store.read(aliases_part).alias_repointing;
  if (!repointing) return Promise.resolve();
  return change_aliases(
    wb,
    `Unable to repoint the alias ${repointing.alias}`,
    (db) => db.call({ method: 'PUT', path: aliases_path(repointing.alias), body: { class: repointing.collection } }),
    () => wb.store.write(aliases_part, { alias_repointing: null }),
  );
}

export function ask_delete_alias(wb: Workbench, alias: string): void {
  wb.store.write(aliases_part, { alias_deleting: alias, alias_repointing: null, alias_action_error: '' });
}

export function delete_alias(wb: Workbench): Promise<void> {
  const alias = wb.store.read(aliases_part).alias_deleting;
  if (alias === '') return Promise.resolve();
  return change_aliases(
    wb,
    `Unable to delete the alias ${alias}`,
    (db) => db.call({ method: 'DELETE', path: aliases_path(alias) }),
    () => wb.store.write(aliases_part, { alias_deleting: '' }),
  );
}
