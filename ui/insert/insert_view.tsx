// The Insert view: the editor with its mode, import controls and submit button, and the result column.

import { permit_title, use_may } from '../access/permitted.tsx';
import { current_collection } from '../state/derived.ts';
import { collection_name } from '../database/records.ts';
import { insert_part, type InsertMode, type InsertState } from './insert_state.ts';
import { session_part, type SessionState } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import { TenantChooser } from '../tenants/tenant_chooser.tsx';
import { ConsistencyChooser } from '../cluster/consistency_chooser.tsx';
import { cancel_import, import_file, import_url } from './import.ts';
import { CodeEditor } from '../editor/code_editor.tsx';
import { cancel_insert, change_insert_mode, reset_insert_template, set_import_url_text, set_insert_text, submit_insert } from './operations.ts';
import { StreamPanel } from './stream_view.tsx';
import { ImportTenancyFields, SchemaTenancy } from './tenancy_fields.tsx';
import './insert.css';

const MODES: { mode: InsertMode; label: string }[] = [
  { mode: 'schema', label: 'Schema/Class' },
  { mode: 'object', label: 'Single object' },
  { mode: 'batch', label: 'Batch objects' },
];

const HINTS: Record<InsertMode, string> = {
  schema: 'Provide a Weaviate class schema object and submit to /v1/schema.',
  object: 'Provide one object payload. URL and CSV imports use the first row.',
  batch: 'Provide a JSON array of objects. URL import supports JSON arrays, { objects: [...] }, CSV, and column-oriented JSON datasets.',
};

export const URL_PLACEHOLDER = 'https://example.com/datasets/data.json';

function heading(state: SessionState & InsertState): string {
  const current = current_collection(state);
  const name = current ? collection_name(current) : null;
  if (state.insert_mode === 'schema') return 'Create schema/class';
  if (state.insert_mode === 'object') return name === null ? 'Create object' : `Create object in ${name}`;
  return name === null ? 'Insert batch' : `Insert batch into ${name}`;
}

function submit_label(state: InsertState): string {
  if (state.submitting_insert) return 'Submitting...';
  return state.insert_mode === 'batch' ? 'Insert' : 'Create';
}

function Progress({ wb, state }: { wb: Workbench; state: InsertState }) {
  const progress = state.import_progress;
  if (!progress) return null;
  const percent = progress.fraction === null ? null : Math.round(progress.fraction * 100);
  return (
    <div class="import-progress">
      <span role="status">
        {progress.phase}
        {percent === null ? '…' : ` ${percent}%`}
      </span>
      <progress aria-label="Import progress" max={1} value={progress.fraction ?? undefined} />
      <button type="button" class="secondary import-cancel-btn" onClick={() => cancel_import(wb)}>
        Cancel import
      </button>
    </div>
  );
}

function ResultColumn({ state }: { state: InsertState }) {
  const result = state.insert_result;
  return (
    <section class="insert-result-column" aria-labelledby="insert-result-heading">
      <div class="panel-title">
        <h2 id="insert-result-heading">Result</h2>
      </div>
      {state.insert_error !== '' && (
        <div class="error-message" role="alert">
          {state.insert_error}
        </div>
      )}
      {result ? (
        <div class="insert-result">
          <div class="summary-grid">
            <div class="summary-card">
              <span class="summary-label">Inserted</span>
              <span class="summary-value">{result.success_count}</span>
            </div>
            <div class="summary-card secondary">
              <span class="summary-label">Failed</span>
              <span class="summary-value">{result.failure_count}</span>
            </div>
            <div class="summary-card tertiary">
              <span class="summary-label">Errors</span>
              <span class="summary-value">{result.errors.length}</span>
            </div>
          </div>
          {result.errors.length > 0 ? (
            <pre class="insert-errors" tabIndex={0} aria-label="Error messages">
              {result.errors.join('\n')}
            </pre>
          ) : (
            <div class="empty-state">No errors reported.</div>
          )}
        </div>
      ) : (
        <div class="empty-state">Submit a request to see the result.</div>
      )}
    </section>
  );
}

export function InsertView({ wb }: { wb: Workbench }) {
  const state = { ...use_part(wb.store, session_part), ...use_part(wb.store, insert_part) };
  const schema_mode = state.insert_mode === 'schema';
  const may = use_may(wb);
  const current = current_collection(state);
  // A schema creates a collection; objects go into the current collection (or the ones they name).
  const may_insert = schema_mode ? may('create_collections') : may('create_data', current ? { collection: collection_name(current) } : {});
  const url_disabled = schema_mode || state.importing_url || !may_insert.allowed;
  return (
    <div class="work-area insert-area">
      <section class="insert-editor-column" aria-labelledby="insert-heading">
        <div class="panel-title">
          <h2 id="insert-heading">{heading(state)}</h2>
          <div class="panel-actions">
            {state.submitting_insert && (
              <button type="button" class="secondary" onClick={() => cancel_insert(wb)}>
                Cancel
              </button>
            )}
            <button type="button" disabled={state.submitting_insert || state.importing_url || !may_insert.allowed} title={permit_title(may_insert)} onClick={() => void submit_insert(wb)}>
              {submit_label(state)}
            </button>
          </div>
        </div>
        <BusyNote busy={state.submitting_insert} />
        <div class="toolbar insert-toolbar">
          <div class="field-group mode-group">
            <label for="insert-mode">Mode</label>
            <select id="insert-mode" value={state.insert_mode} onChange={(e) => change_insert_mode(wb, e.currentTarget.value as InsertMode)}>
              {MODES.map(({ mode, label }) => (
                <option key={mode} value={mode}>
                  {label}
                </option>
              ))}
            </select>
          </div>
          <label class={`file-input${url_disabled ? ' disabled' : ''}`} title={schema_mode ? undefined : permit_title(may_insert)}>
            <input
              type="file"
              accept=".csv,.json,.jsonl,.ndjson,application/json,text/csv,application/x-ndjson"
              disabled={url_disabled}
              onChange={(e) => {
                const input = e.currentTarget;
                const file = input.files?.[0];
                // Emptied at once, so that choosing the same file again imports it again.
                input.value = '';
                if (file) void import_file(wb, file);
              }}
            />
            <span>Import file (CSV / JSON / JSON Lines)</span>
          </label>
          <div class="field-group url-import-group">
            <label for="insert-url-input">Import from URL</label>
            <div class="url-import-row">
              <input
                id="insert-url-input"
                class="insert-url-input"
                type="url"
                placeholder={URL_PLACEHOLDER}
                value={state.import_url_text}
                disabled={url_disabled}
                onInput={(e) => set_import_url_text(wb, e.currentTarget.value)}
              />
              <button type="button" class="secondary" disabled={url_disabled || state.import_url_text.trim() === ''} onClick={() => void import_url(wb)}>
                {state.importing_url ? 'Importing...' : 'Import URL'}
              </button>
            </div>
            <BusyNote busy={state.importing_url} text="Still waiting for the server…" />
          </div>
          <button type="button" class="secondary" onClick={() => reset_insert_template(wb)}>
            Reset template
          </button>
          {!schema_mode && <TenantChooser wb={wb} />}
          {!schema_mode && <ConsistencyChooser wb={wb} />}
          {state.import_source_name !== '' && <span class="file-name">{state.import_source_name}</span>}
          {state.import_notice !== '' && <span class="import-notice">{state.import_notice}</span>}
        </div>
        {schema_mode ? <SchemaTenancy wb={wb} text={state.insert_text} /> : !state.stream && <ImportTenancyFields wb={wb} state={state} />}
        <Progress wb={wb} state={state} />
        {state.stream ? (
          <StreamPanel wb={wb} stream={state.stream} />
        ) : (
          <>
            <p class="hint">{HINTS[state.insert_mode]}</p>
            <CodeEditor
              class_name="insert-editor"
              language="json"
              label="JSON editor"
              allow_empty
              text={state.insert_text}
              on_change={(text) => set_insert_text(wb, text)}
            />
          </>
        )}
      </section>
      <ResultColumn state={state} />
    </div>
  );
}
