// The Aliases view: every alias with the collection it points to; a new alias, an alias pointed to another
// collection (an application switches to a rebuilt copy without a change of its own), and a deletion
// after a confirmation.

import { collection_name } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import {
  ask_delete_alias, choose_repoint_target, create_alias, delete_alias, load_aliases, repoint_alias, set_alias_form, start_repoint, stop_alias_action,
} from './aliases.ts';
import { aliases_part, type AliasesState } from './aliases_state.ts';
import './aliases.css';

function CollectionChooser({ label, value, names, onChoose }: { label: string; value: string; names: string[]; onChoose: (name: string) => void }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChoose(e.currentTarget.value)}>
      <option value="">Choose a collection</option>
      {names.map((n) => (
        <option key={n} value={n}>
          {n}
        </option>
      ))}
    </select>
  );
}

function AliasRow({ wb, state, alias, collection, names }: { wb: Workbench; state: AliasesState; alias: string; collection: string; names: string[] }) {
  const repointing = state.alias_repointing?.alias === alias ? state.alias_repointing : null;
  return (
    <tr>
      <th scope="row">{alias}</th>
      <td>
        {repointing ? (
          <CollectionChooser label={`New collection of ${alias}`} value={repointing.collection} names={names} onChoose={(c) => choose_repoint_target(wb, c)} />
        ) : (
          collection
        )}
      </td>
      <td>
        {repointing ? (
          <>
            <button
              type="button"
              disabled={state.alias_saving || repointing.collection === '' || repointing.collection === collection}
              onClick={() => void repoint_alias(wb)}
            >
              Save
            </button>
            <button type="button" class="secondary" onClick={() => stop_alias_action(wb)}>
              Cancel
            </button>
          </>
        ) : (
          <>
            <button type="button" class="secondary" aria-label={`Repoint ${alias}`} disabled={state.alias_saving} onClick={() => start_repoint(wb, alias, collection)}>
              Repoint
            </button>
            <button type="button" class="secondary" aria-label={`Delete ${alias}`} disabled={state.alias_saving} onClick={() => ask_delete_alias(wb, alias)}>
              Delete
            </button>
          </>
        )}
      </td>
    </tr>
  );
}

export function AliasesPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, aliases_part);
  const session = use_part(wb.store, session_part);
  const names = collections(session).map(collection_name);
  const list = state.alias_list ?? [];
  const deleting = list.find((a) => a.alias === state.alias_deleting);
  return (
    <div class="work-area aliases-view view-stack">
      <section aria-labelledby="aliases-title">
        <div class="panel-title">
          <h2 id="aliases-title">Aliases</h2>
          <div class="panel-actions">
            <button type="button" class="secondary" aria-label="Refresh aliases" disabled={state.aliases_loading} onClick={() => void load_aliases(wb)}>
              Refresh
            </button>
          </div>
        </div>
        <p class="help-line">An alias is another name of a collection: searches, GraphQL queries and object calls that name it reach the collection it points to.</p>
        <BusyNote busy={state.aliases_loading} />
        {state.aliases_error !== '' && (
          <p class="error-message" role="alert">
            {state.aliases_error}
          </p>
        )}
        <table class="cluster-table" aria-label="Aliases">
          <thead>
            <tr>
              <th scope="col">Alias</th>
              <th scope="col">Collection</th>
              <th scope="col">Action</th>
            </tr>
          </thead>
          <tbody>
            {state.alias_list !== null && list.length === 0 && (
              <tr>
                <td colSpan={3}>No aliases yet.</td>
              </tr>
            )}
            {list.map(({ alias, collection }) => (
              <AliasRow key={alias} wb={wb} state={state} alias={alias} collection={collection} names={names} />
            ))}
          </tbody>
        </table>
        {deleting && (
          <div class="alias-confirm" role="alertdialog" aria-labelledby="alias-delete-text">
            <p id="alias-delete-text">
              Delete the alias {deleting.alias} of {deleting.collection}? Requests that name {deleting.alias} fail from then on; the collection stays.
            </p>
            <button type="button" disabled={state.alias_saving} onClick={() => void delete_alias(wb)}>
              Delete alias
            </button>
            <button type="button" class="secondary" onClick={() => stop_alias_action(wb)}>
              Cancel
            </button>
          </div>
        )}
        {state.alias_action_error !== '' && (
          <p class="error-message alias-action-error" role="alert">
            {state.alias_action_error}
          </p>
        )}
      </section>
      <section class="alias-form" aria-labelledby="alias-create-title">
        <h3 id="alias-create-title">New alias</h3>
        <div class="alias-fields">
          <label>
            Alias
            <input type="text" value={state.alias_name} onInput={(e) => set_alias_form(wb, { alias_name: e.currentTarget.value })} />
          </label>
          <label>
            Collection
            <CollectionChooser label="Collection of the new alias" value={state.alias_target} names={names} onChoose={(alias_target) => set_alias_form(wb, { alias_target })} />
          </label>
        </div>
        <button type="button" disabled={state.alias_saving || state.alias_name.trim() === '' || state.alias_target === ''} onClick={() => void create_alias(wb)}>
          Create alias
        </button>
      </section>
    </div>
  );
}
