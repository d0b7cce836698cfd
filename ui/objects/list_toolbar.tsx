// Above the list: cards or table, and the export of the result or of the whole collection with its
// progress and Cancel. Below it: the pager of the listed query.

import type { ObjectsLayout } from './objects_state.ts';
import type { ObjectsViewState } from './objects_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { cancel_export, change_export, run_export } from './export.ts';
import { set_layout, turn_page } from './listing.ts';
import { is_listing, window_note } from './search.ts';

const LAYOUTS: { layout: ObjectsLayout; label: string }[] = [
  { layout: 'cards', label: 'Cards' },
  { layout: 'table', label: 'Table' },
  { layout: 'map', label: 'Map' },
];

function progress_text(progress: ObjectsViewState['export_progress']): string {
  if (!progress) return 'Exporting…';
  return `Exporting… ${progress.done}${progress.total === null ? '' : ` of ${progress.total}`} objects`;
}

export function ListToolbar({ wb, state }: { wb: Workbench; state: ObjectsViewState }) {
  const progress = state.export_progress;
  return (
    <div class="list-toolbar">
      <div class="toggle-group" role="radiogroup" aria-label="Layout">
        {LAYOUTS.map(({ layout, label }) => (
          <label key={layout} class={`toggle-chip${state.objects_layout === layout ? ' active' : ''}`}>
            <input type="radio" name="objectsLayout" value={layout} checked={state.objects_layout === layout} onChange={() => set_layout(wb, layout)} />
            {label}
          </label>
        ))}
      </div>
      <div class="export-controls">
        <label class="search-control">
          <span class="field-caption">Export</span>
          <select
            aria-label="Export scope"
            value={state.export_scope}
            disabled={state.exporting}
            onChange={(e) => change_export(wb, { export_scope: e.currentTarget.value === 'collection' ? 'collection' : 'result' })}
          >
            <option value="result">Current result</option>
            <option value="collection">Whole collection</option>
          </select>
        </label>
        <select
          aria-label="Export format"
          value={state.export_format}
          disabled={state.exporting}
          onChange={(e) => change_export(wb, { export_format: e.currentTarget.value === 'csv' ? 'csv' : 'jsonl' })}
        >
          <option value="jsonl">JSON Lines</option>
          <option value="csv">CSV</option>
        </select>
        {state.export_format === 'csv' && (
          <label class="export-check" title="Text cells beginning with =, +, - or @ are written after a single quote, so that a spreadsheet shows them as text instead of running them as formulas.">
            <input
              type="checkbox"
              checked={state.export_for_spreadsheets}
              disabled={state.exporting}
              onChange={(e) => change_export(wb, { export_for_spreadsheets: e.currentTarget.checked })}
            />
            For spreadsheets
          </label>
        )}
        {state.exporting ? (
          <>
            <span class="export-progress" role="status">
              {progress_text(progress)}
            </span>
            {progress && progress.total !== null && progress.total > 0 && (
              <progress aria-label="Export progress" max={progress.total} value={progress.done} />
            )}
            <button type="button" class="secondary" onClick={() => cancel_export(wb)}>
              Cancel export
            </button>
          </>
        ) : (
          <button
            type="button"
            class="secondary"
            disabled={state.export_scope === 'result' && state.object_list.length === 0}
            onClick={() => void run_export(wb)}
          >
            Export
          </button>
        )}
        {!state.exporting && state.export_notice !== '' && (
          <span class="export-notice" role="status">
            {state.export_notice}
          </span>
        )}
      </div>
    </div>
  );
}

/**
 * The pages of the listed query: "1–25", and "of N" when the total is known, with Previous and Next.
 * Paging by offset ends at the server's result window, and the pager says so.
 */
export function Pager({ wb, state }: { wb: Workbench; state: ObjectsViewState }) {
  const query = state.listed_query;
  const shown = state.object_list.length;
  if (query === null || (shown === 0 && state.page_index === 0)) return null;
  const start = state.page_starts[state.page_index] ?? 0;
  const next = start + shown;
  const total = state.object_count;
  const at_window = !is_listing(query) && next >= state.result_window;
  const more = state.page_more && (total === null || next < total);
  const range = shown === 0 ? 'No objects on this page' : `${start + 1}–${next}${total === null ? '' : ` of ${total}`}`;
  return (
    <nav class="pager" aria-label="Pages">
      <button type="button" class="secondary" disabled={state.objects_loading || state.page_index === 0} onClick={() => void turn_page(wb, -1)}>
        Previous
      </button>
      <span class="page-range" aria-live="polite">
        {range}
      </span>
      <button type="button" class="secondary" disabled={state.objects_loading || !more || at_window} onClick={() => void turn_page(wb, 1)}>
        Next
      </button>
      {more && at_window && (
        <span class="pager-note" role="note">
          {window_note(state.result_window)}
        </span>
      )}
    </nav>
  );
}
