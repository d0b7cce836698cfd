// The Objects view: the query bar (search, filters, order, layout and export) above the list of objects.

import { current_collection } from '../state/derived.ts';
import { collection_name } from '../database/records.ts';
import type { FusionType, SearchMode } from './search.ts';
import { objects_part, type ObjectsViewState } from './objects_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { ObjectCard, object_id } from './object_card.tsx';
import { BusyNote } from '../widgets/busy_note.tsx';
import { FilterPanel } from './filter_panel.tsx';
import { ListToolbar, Pager } from './list_toolbar.tsx';
import { ObjectTable } from './object_table.tsx';
import { object_row } from './export_format.ts';
import type { ObjectRecord } from '../database/records.ts';
import { cancel_search, change_search, choose_search_mode, clear_objects, run_search } from './listing.ts';
import { text_vectors } from '../schema/vectors.ts';
import { TenantChooser } from '../tenants/tenant_chooser.tsx';
import { ConsistencyChooser } from '../cluster/consistency_chooser.tsx';
import { NO_TENANT_MESSAGE, needs_tenant, tenants_part } from '../tenants/tenants.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import { effective_search_mode, has_usable_vectorizer, search_target, vector_target } from './search.ts';
import { named_vectors } from '../schema/vectors.ts';
import { VectorBound } from './vector_bound.tsx';
import { run_side_by_side } from './side_by_side.ts';
import { SideBySide } from './side_by_side.tsx';
import { VectorMapPanel } from './vector_map.tsx';
import './objects.css';

const MODES: { mode: SearchMode; label: string }[] = [
  { mode: 'browse', label: 'Browse' },
  { mode: 'semantic', label: 'Semantic' },
  { mode: 'hybrid', label: 'Hybrid' },
  { mode: 'keyword', label: 'Keyword' },
  { mode: 'similar', label: 'Similar' },
  { mode: 'vector', label: 'Vector' },
];
const FUSIONS: { fusion: FusionType; label: string }[] = [
  { fusion: '', label: 'Server default' },
  { fusion: 'relativeScoreFusion', label: 'Relative score' },
  { fusion: 'rankedFusion', label: 'Ranked' },
];
const LIMITS = [5, 10, 25, 50, 100];
/** The table draws only the rows in view, so it also takes pages of these sizes. */
const TABLE_LIMITS = [1000, 10000];
const PLACEHOLDERS: Partial<Record<SearchMode, string>> = {
  semantic: 'e.g. movies about robots and AI',
  hybrid: 'Hybrid query…',
  keyword: 'Keyword query…',
  similar: 'Id of the object to start from',
  vector: 'A vector as JSON, e.g. [0.12, -0.4, 0.9]',
};
const INPUT_LABELS: Partial<Record<SearchMode, string>> = { similar: 'Similar to object', vector: 'Search vector' };

function SearchPanel({ wb, state }: { wb: Workbench; state: ObjectsViewState }) {
  const mode = effective_search_mode(state);
  const current = current_collection(state);
  const vectorized = has_usable_vectorizer(current);
  const blank_query = mode !== 'browse' && state.search_text.trim() === '';
  const from_vector = mode === 'similar' || mode === 'vector';
  const targets = !current ? [] : mode === 'semantic' || mode === 'hybrid' ? text_vectors(current) : from_vector ? named_vectors(current) : [];
  const target = !current ? '' : from_vector ? vector_target(current, state.target_vector) : search_target(current, state.target_vector);
  return (
    <section class="search-panel" aria-label="Search objects">
      <TenantChooser wb={wb} onChosen={() => !blank_query && void run_search(wb)} />
      <ConsistencyChooser wb={wb} />
      <div class="search-modes" role="radiogroup" aria-label="Search mode">
        {MODES.map(({ mode: value, label }) => {
          const disabled = (value === 'semantic' || value === 'hybrid') && !vectorized;
          return (
            <label
              key={value}
              class={`search-mode-chip${value === mode ? ' active' : ''}${disabled ? ' disabled' : ''}`}
              title={disabled ? `${label} search requires a vectorizer. This class uses none.` : undefined}
            >
              <input
                type="radio"
                name="searchMode"
                value={value}
                checked={value === mode}
                disabled={disabled}
                onChange={() => choose_search_mode(wb, value)}
              />
              {label}
            </label>
          );
        })}
      </div>
      {mode !== 'browse' && (
        <input
          class="search-text-input"
          type="text"
          aria-label={INPUT_LABELS[mode] ?? 'Search query'}
          placeholder={PLACEHOLDERS[mode]}
          value={state.search_text}
          onInput={(e) => change_search(wb, { search_text: e.currentTarget.value })}
          onKeyDown={(e) => {
            // Enter searches at once, also with a blank query or a search running.
            if (e.key === 'Enter') {
              e.preventDefault();
              void run_search(wb);
            }
          }}
        />
      )}
      <div class="search-controls">
        <label class="search-control">
          <span class="field-caption">Limit</span>
          <select value={String(state.result_limit)} onChange={(e) => change_search(wb, { result_limit: Number(e.currentTarget.value) })}>
            {(state.objects_layout === 'table' ? [...LIMITS, ...TABLE_LIMITS] : LIMITS).map((n) => (
              <option key={n} value={String(n)}>
                {n}
              </option>
            ))}
          </select>
        </label>
        {current && targets.length > 1 && (
          <label class="search-control">
            <span class="field-caption">Target vector</span>
            <select value={target} onChange={(e) => change_search(wb, { target_vector: e.currentTarget.value })}>
              {targets.map((v) => (
                <option key={v.name} value={v.name}>
                  {v.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <VectorBound wb={wb} state={state} mode={mode} />
        {mode === 'hybrid' && (
          <>
            <label class="search-control">
              <span class="field-caption">Alpha</span>
              <input
                class="alpha-input"
                type="number"
                min="0"
                max="1"
                step="0.05"
                value={state.alpha}
                onChange={(e) => {
                  const alpha = Number(e.currentTarget.value);
                  if (e.currentTarget.value !== '' && alpha >= 0 && alpha <= 1) change_search(wb, { alpha });
                }}
              />
            </label>
            <label class="search-control">
              <span class="field-caption">Fusion</span>
              <select value={state.fusion} onChange={(e) => change_search(wb, { fusion: e.currentTarget.value as FusionType })}>
                {FUSIONS.map(({ fusion, label }) => (
                  <option key={fusion} value={fusion}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
          </>
        )}
        {(mode === 'keyword' || mode === 'hybrid') && (
          <label class="search-check">
            <input type="checkbox" checked={state.explain_score} onChange={(e) => change_search(wb, { explain_score: e.currentTarget.checked })} />
            Explain scores
          </label>
        )}
        <label class="search-check" title="Each object's vectors: on the cards, and as a column of the table">
          <input type="checkbox" checked={state.with_vectors} onChange={(e) => change_search(wb, { with_vectors: e.currentTarget.checked })} />
          Vectors
        </label>
        <button type="button" class="search-run-btn" disabled={state.objects_loading || blank_query} onClick={() => void run_search(wb)}>
          {state.objects_loading ? '…' : 'Search'}
        </button>
        {(mode === 'keyword' || mode === 'semantic' || mode === 'hybrid') && (
          <button
            type="button"
            class="secondary"
            disabled={blank_query}
            title="Runs the text as a keyword, a semantic and a hybrid search at once, in three columns"
            onClick={() => void run_side_by_side(wb)}
          >
            Side by side
          </button>
        )}
        {state.objects_loading && (
          <button type="button" class="secondary search-cancel-btn" onClick={() => cancel_search(wb)}>
            Cancel
          </button>
        )}
        {state.object_list.length > 0 && (
          <button type="button" class="secondary search-clear-btn" onClick={() => clear_objects(wb)}>
            Clear
          </button>
        )}
      </div>
      <BusyNote busy={state.objects_loading} />
    </section>
  );
}

function card(wb: Workbench, state: ObjectsViewState, object: ObjectRecord, i: number, fallback: string) {
  const id = object_id(object);
  return (
    <ObjectCard
      key={id ?? `#${i}`}
      wb={wb}
      object={object}
      position={i + 1}
      fallback_collection={fallback}
      editing={id !== null && state.editing_object_id === id}
      pending_delete={id !== null && state.pending_delete_object_id === id}
      copied={id !== null && state.copied_object_id === id}
      edit_text={state.edit_text}
      edit_error={state.edit_error}
      saving_edit={id !== null && state.saving_edit_ids.includes(id)}
      deleting_object={id !== null && state.deleting_object_ids.includes(id)}
    />
  );
}

/** The card of the row the table opened. */
function OpenRowCard({ wb, state, fallback }: { wb: Workbench; state: ObjectsViewState; fallback: string }) {
  if (state.open_row_id === null) return null;
  const i = state.object_list.findIndex((object) => object_row(object).id === state.open_row_id);
  const object = state.object_list[i];
  return object ? <div class="json-list open-row-card">{card(wb, state, object, i, fallback)}</div> : null;
}

export function ObjectsView({ wb }: { wb: Workbench }) {
  const state: ObjectsViewState = {
    ...use_part(wb.store, session_part),
    ...use_part(wb.store, objects_part),
    chosen_tenant: use_part(wb.store, tenants_part).chosen_tenant,
  };
  const current = current_collection(state);
  const fallback = current ? collection_name(current) : '';
  const mode = effective_search_mode(state);
  return (
    <div class="objects-view">
      {/* One compact bar holds what makes and shows the query, so that the first rows show below it. */}
      <div class="query-bar">
        <SearchPanel wb={wb} state={state} />
        <FilterPanel wb={wb} state={state} />
        <ListToolbar wb={wb} state={state} />
      </div>
      {state.objects_error !== '' && (
        <div class="error-message" role="alert">
          {state.objects_error}
        </div>
      )}
      {state.compare !== null ? (
        <SideBySide wb={wb} state={state} collection={current} />
      ) : state.objects_layout === 'map' && current ? (
        <VectorMapPanel wb={wb} collection={current} card={(object) => card(wb, state, object, 0, fallback)} />
      ) : state.objects_layout === 'table' && state.object_list.length > 0 ? (
        <>
          <OpenRowCard wb={wb} state={state} fallback={fallback} />
          <ObjectTable wb={wb} state={state} />
        </>
      ) : (
        <div class="json-list">
          {state.object_list.length === 0 && !state.objects_loading ? (
            <div class="empty-state">
              {needs_tenant(state, state.chosen_tenant) ? NO_TENANT_MESSAGE : mode === 'browse' ? 'Click Search to browse objects.' : 'Enter a query and click Search.'}
            </div>
          ) : (
            state.object_list.map((object, i) => card(wb, state, object, i, fallback))
          )}
        </div>
      )}
      {state.compare === null && state.objects_layout !== 'map' && <Pager wb={wb} state={state} />}
    </div>
  );
}
