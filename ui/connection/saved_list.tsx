// The saved connections above the connection form: choose one to fill the form or connect, save the form
// as one, rename, recolour, delete, export and import the list.

import { useState } from 'preact/hooks';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { form_part } from './form_state.ts';
import { COLOURS, colour_value, type SavedConnection } from './saved.ts';
import { apply_edit, ask_delete, confirm_delete, connect_saved, edit_save_box, end_edit, export_saved, fill_form, import_saved, save_current, start_edit } from './saved_model.ts';
import { saved_part } from './saved_state.ts';
import './saved.css';

function ColourChooser(props: { id: string; value: string; on_change: (key: string) => void }) {
  return (
    <select id={props.id} value={props.value} onChange={(e) => props.on_change(e.currentTarget.value)}>
      {COLOURS.map((colour) => (
        <option key={colour.key} value={colour.key}>
          {colour.label}
        </option>
      ))}
    </select>
  );
}

function Swatch({ colour }: { colour: string }) {
  const value = colour_value(colour);
  return <span class={`saved-swatch${value === '' ? ' none' : ''}`} style={value === '' ? undefined : { background: value }} aria-hidden="true" />;
}

/** The boxes that rename, recolour and change the default collection of one entry. */
function EditRow({ wb, entry }: { wb: Workbench; entry: SavedConnection }) {
  const [name, set_name] = useState(entry.name);
  const [colour, set_colour] = useState(entry.colour);
  const [collection, set_collection] = useState(entry.default_collection);
  const id = `saved-edit-${entry.id}`;
  return (
    <form
      class="saved-edit"
      aria-label={`Edit ${entry.name}`}
      onSubmit={(e) => {
        e.preventDefault();
        apply_edit(wb, entry.id, { name, colour, default_collection: collection });
      }}
    >
      <label class="field-caption" for={`${id}-name`}>
        Name
      </label>
      <input id={`${id}-name`} type="text" value={name} onInput={(e) => set_name(e.currentTarget.value)} />
      <label class="field-caption" for={`${id}-colour`}>
        Colour
      </label>
      <ColourChooser id={`${id}-colour`} value={colour} on_change={set_colour} />
      <label class="field-caption" for={`${id}-collection`}>
        Default collection
      </label>
      <input id={`${id}-collection`} type="text" value={collection} placeholder="All Collections" onInput={(e) => set_collection(e.currentTarget.value)} />
      <div class="saved-actions">
        <button type="submit">Save changes</button>
        <button type="button" class="secondary" onClick={() => end_edit(wb)}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function Entry({ wb, entry, filled }: { wb: Workbench; entry: SavedConnection; filled: boolean }) {
  const state = use_part(wb.store, saved_part);
  const connecting = use_part(wb.store, form_part).connecting;
  if (state.editing_id === entry.id) return <li class="saved-entry">{<EditRow wb={wb} entry={entry} />}</li>;
  return (
    <li class={`saved-entry${filled ? ' filled' : ''}`}>
      <button type="button" class="saved-use" onClick={() => fill_form(wb, entry.id)}>
        {/* The name says what the button does and still holds the words it shows. */}
        <span class="visually-hidden">Fill the form with </span>
        <Swatch colour={entry.colour} />
        <span class="saved-name">{entry.name}</span>
        <span class="saved-address">{entry.endpoint_text || 'default address'}</span>
      </button>
      {state.deleting_id === entry.id ? (
        <div class="saved-actions" role="group" aria-label={`Delete ${entry.name}?`}>
          <span class="saved-question">Delete {entry.name}{entry.remember_key ? ' and its keys' : ''}?</span>
          <button type="button" class="danger-btn" disabled={state.saved_busy} onClick={() => void confirm_delete(wb, entry.id)}>
            Delete
          </button>
          <button type="button" class="secondary" onClick={() => ask_delete(wb, '')}>
            Keep
          </button>
        </div>
      ) : (
        <div class="saved-actions">
          <button type="button" aria-label={`Connect to ${entry.name}`} disabled={connecting} onClick={() => void connect_saved(wb, entry.id)}>
            Connect
          </button>
          <button type="button" class="secondary" aria-label={`Edit ${entry.name}`} onClick={() => start_edit(wb, entry.id)}>
            Edit
          </button>
          <button type="button" class="secondary" aria-label={`Delete ${entry.name}`} onClick={() => ask_delete(wb, entry.id)}>
            Delete
          </button>
        </div>
      )}
    </li>
  );
}

export function SavedConnections({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, saved_part);
  const native = is_native_shell();
  return (
    <section class="connection-panel saved-connections" aria-labelledby="saved-heading">
      <div class="saved-heading-row">
        <h2 id="saved-heading" class="field-caption">
          Saved Connections
        </h2>
        <span class="help-line">Ctrl+K to switch</span>
      </div>
      {state.saved_connections.length === 0 ? (
        <p class="help-line">None saved yet: fill the form below and save it here.</p>
      ) : (
        <ul class="saved-list" aria-label="Saved connections">
          {state.saved_connections.map((entry) => (
            <Entry key={entry.id} wb={wb} entry={entry} filled={entry.id === state.filled_id} />
          ))}
        </ul>
      )}
      <form
        class="saved-save"
        aria-label="Save the form as a connection"
        onSubmit={(e) => {
          e.preventDefault();
          void save_current(wb);
        }}
      >
        <label class="field-caption" for="save-name">
          Save the form as
        </label>
        <div class="saved-save-row">
          <input id="save-name" type="text" placeholder="Name, e.g. Production" value={state.save_name} onInput={(e) => edit_save_box(wb, { save_name: e.currentTarget.value })} />
          <label class="visually-hidden" for="save-colour">
            Colour
          </label>
          <ColourChooser id="save-colour" value={state.save_colour} on_change={(key) => edit_save_box(wb, { save_colour: key })} />
        </div>
        {native ? (
          <label class="saved-remember">
            <input type="checkbox" checked={state.remember_key} onChange={(e) => edit_save_box(wb, { remember_key: e.currentTarget.checked })} />
            Remember key (in the system keyring)
          </label>
        ) : (
          <p class="help-line">Keys are never stored in a browser: type them each time.</p>
        )}
        <div class="saved-actions">
          <button type="submit" disabled={state.saved_busy}>
            Save
          </button>
          <button type="button" class="secondary" disabled={state.saved_connections.length === 0} onClick={() => void export_saved(wb)}>
            Export list
          </button>
          <label class="secondary saved-import">
            Import list
            <input
              type="file"
              accept=".json,application/json"
              class="visually-hidden"
              onChange={async (e) => {
                const input = e.currentTarget;
                const file = input.files?.[0];
                input.value = '';
                if (file) import_saved(wb, await file.text());
              }}
            />
          </label>
        </div>
      </form>
      {state.saved_notice !== '' && (
        <p class="saved-notice" aria-live="polite">
          {state.saved_notice}
        </p>
      )}
      {state.saved_error !== '' && (
        <div class="error-message" role="alert">
          {state.saved_error}
        </div>
      )}
    </section>
  );
}
