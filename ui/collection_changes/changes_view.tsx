// The changes to a collection, below its property table in the Schema view: a new property with the data
// type and indexes the server accepts for it, and the settings the server lets change, edited as JSON
// with a preview of what changes before it is sent.

import { useEffect } from 'preact/hooks';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import {
  add_property, build_index, DATA_TYPES, has_range_index, is_building, is_text_type, load_indexes, missing_indexes, read_settings, save_settings,
  set_property_form, set_settings_text, setting_changes, settings_of,
  start_changes, TOKENIZATIONS, type SettingChange,
} from './changes.ts';
import { changes_part, type ChangesState } from './changes_state.ts';
import './changes.css';

const shown = (value: unknown): string => (value === undefined ? '(none)' : JSON.stringify(value));

function AddProperty({ wb, collection, state }: { wb: Workbench; collection: CollectionDefinition; state: ChangesState }) {
  const form = state.property_form;
  const session = use_part(wb.store, session_part);
  const references = collections(session).map(collection_name);
  const text = is_text_type(form.data_type);
  const reference = !DATA_TYPES.includes(form.data_type);
  return (
    <section class="change-section" aria-labelledby="add-property-title">
      <h3 id="add-property-title">Add a property</h3>
      <div class="change-fields">
        <label>
          Property name
          <input type="text" value={form.name} onInput={(e) => set_property_form(wb, { name: e.currentTarget.value })} />
        </label>
        <label>
          Data type
          <select value={form.data_type} onChange={(e) => set_property_form(wb, { data_type: e.currentTarget.value })}>
            {DATA_TYPES.map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
            <optgroup label="Reference to">
              {references.map((c) => (
                <option key={`ref-${c}`} value={c}>
                  {c}
                </option>
              ))}
            </optgroup>
          </select>
        </label>
        {text && (
          <label>
            Tokenization
            <select value={form.tokenization} onChange={(e) => set_property_form(wb, { tokenization: e.currentTarget.value })}>
              {TOKENIZATIONS.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </label>
        )}
        <label>
          Description
          <input type="text" value={form.description} onInput={(e) => set_property_form(wb, { description: e.currentTarget.value })} />
        </label>
      </div>
      {!reference && (
        <div class="change-flags">
          <label>
            <input type="checkbox" checked={form.filterable} onChange={(e) => set_property_form(wb, { filterable: e.currentTarget.checked })} />
            Filterable index
          </label>
          {text && (
            <label>
              <input type="checkbox" checked={form.searchable} onChange={(e) => set_property_form(wb, { searchable: e.currentTarget.checked })} />
              Searchable index (BM25)
            </label>
          )}
          {has_range_index(form.data_type) && (
            <label>
              <input type="checkbox" checked={form.range_filters} onChange={(e) => set_property_form(wb, { range_filters: e.currentTarget.checked })} />
              Range index
            </label>
          )}
        </div>
      )}
      <p class="help-line">Objects stored before keep no value for the new property until they are edited or written again.</p>
      <button type="button" disabled={state.property_adding || form.name.trim() === ''} onClick={() => void add_property(wb, collection)}>
        {state.property_adding ? 'Adding…' : 'Add property'}
      </button>
      {state.property_notice !== '' && (
        <p class="change-notice" role="status">
          {state.property_notice}
        </p>
      )}
      {state.property_error !== '' && (
        <p class="error-message property-error" role="alert">
          {state.property_error}
        </p>
      )}
    </section>
  );
}

function Preview({ changes }: { changes: SettingChange[] }) {
  if (changes.length === 0) return <p class="help-line settings-preview-empty">No change yet.</p>;
  return (
    <table class="settings-preview" aria-label="Changes to send">
      <thead>
        <tr>
          <th scope="col">Setting</th>
          <th scope="col">Now</th>
          <th scope="col">After</th>
        </tr>
      </thead>
      <tbody>
        {changes.map((c) => (
          <tr key={c.path}>
            <th scope="row">{c.path}</th>
            <td>{shown(c.before)}</td>
            <td>{shown(c.after)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function EditSettings({ wb, collection, state }: { wb: Workbench; collection: CollectionDefinition; state: ChangesState }) {
  const read = read_settings(state.settings_text);
  const changes = 'settings' in read ? setting_changes(settings_of(collection), read.settings) : [];
  return (
    <section class="change-section" aria-labelledby="edit-settings-title">
      <h3 id="edit-settings-title">Settings</h3>
      <p class="help-line">
        The server lets the description, BM25 and stopwords, some vector index settings (ef, dynamicEf*, flatSearchCutoff, compression) and some
        replication settings change; it refuses the others (distance, index type, sharding) with its reason.
      </p>
      <label class="settings-editor">
        Collection settings (JSON)
        <textarea rows={16} spellcheck={false} value={state.settings_text} onInput={(e) => set_settings_text(wb, e.currentTarget.value)} />
      </label>
      {'problem' in read ? <p class="help-line">{read.problem}</p> : <Preview changes={changes} />}
      <button type="button" disabled={state.settings_saving || changes.length === 0} onClick={() => void save_settings(wb, collection)}>
        {state.settings_saving ? 'Saving…' : 'Save settings'}
      </button>
      {state.settings_notice !== '' && (
        <p class="change-notice" role="status">
          {state.settings_notice}
        </p>
      )}
      {state.settings_error !== '' && (
        <p class="error-message settings-error" role="alert">
          {state.settings_error}
        </p>
      )}
    </section>
  );
}

const progress_text = (status: string, progress: number | null): string =>
  progress === null || status === 'ready' ? status : `${status} ${Math.round(progress * 100)} %`;

function Indexes({ wb, collection, state }: { wb: Workbench; collection: CollectionDefinition; state: ChangesState }) {
  const name = collection_name(collection);
  const status = state.index_status ?? [];
  const busy = state.index_building !== '' || is_building(status);
  return (
    <section class="change-section" aria-labelledby="indexes-title">
      <h3 id="indexes-title">Inverted indexes</h3>
      <p class="help-line">
        A missing index can be built on the objects already stored; the server does so in the background when its setting RUNTIME_REINDEX_ENABLED is
        true.
      </p>
      <button type="button" class="secondary" disabled={busy} onClick={() => void load_indexes(wb, name)}>
        {state.index_status === null ? 'Show indexes' : 'Read indexes again'}
      </button>
      {state.index_status !== null && (
        <table class="settings-preview" aria-label={`Indexes of ${name}`}>
          <thead>
            <tr>
              <th scope="col">Property</th>
              <th scope="col">Indexes</th>
              <th scope="col">Build</th>
            </tr>
          </thead>
          <tbody>
            {status.map((p) => (
              <tr key={p.property}>
                <th scope="row">{p.property}</th>
                <td>{p.indexes.map((i) => `${i.type}: ${progress_text(i.status, i.progress)}`).join(', ') || 'none'}</td>
                <td>
                  {missing_indexes(p).map((type) => (
                    <button key={type} type="button" class="secondary" disabled={busy} onClick={() => void build_index(wb, collection, p.property, type)}>
                      Build {type} index of {p.property}
                    </button>
                  ))}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {state.index_error !== '' && (
        <p class="error-message index-error" role="alert">
          {state.index_error}
        </p>
      )}
    </section>
  );
}

export function CollectionChanges({ wb, collection }: { wb: Workbench; collection: CollectionDefinition }) {
  const state = use_part(wb.store, changes_part);
  const name = collection_name(collection);
  // The forms belong to one collection: another one current starts them afresh.
  useEffect(() => {
    if (state.changes_collection !== name) start_changes(wb, collection);
  }, [wb, name, state.changes_collection, collection]);
  if (state.changes_collection !== name) return null;
  return (
    <div class="collection-changes view-stack">
      <AddProperty wb={wb} collection={collection} state={state} />
      <EditSettings wb={wb} collection={collection} state={state} />
      <Indexes wb={wb} collection={collection} state={state} />
    </div>
  );
}
