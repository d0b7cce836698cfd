// The three searches of one text in columns: each hit's position, id, first text value and score or
// distance; a hit that another column finds as well is marked with the columns that find it.

import type { CollectionDefinition, JsonValue, ObjectRecord } from '../database/records.ts';
import type { Workbench } from '../state/workbench.ts';
import { collection_columns, object_row } from './export_format.ts';
import type { CompareMode, ObjectsViewState } from './objects_state.ts';
import { close_side_by_side, COMPARE_MODES, shared_hits } from './side_by_side.ts';

const TITLES: Record<CompareMode, string> = { keyword: 'Keyword', semantic: 'Semantic', hybrid: 'Hybrid' };

/** What a hit shows beside its id: the first property with a text value. */
function hit_text(properties: { [key: string]: JsonValue }, columns: readonly string[]): string {
  for (const name of columns) {
    const value = properties[name];
    if (typeof value === 'string' && value !== '') return value;
  }
  return '';
}

function hit_measure(object: ObjectRecord): string {
  const additional = object._additional;
  if (additional === null || typeof additional !== 'object' || Array.isArray(additional)) return '';
  if (typeof additional.score === 'string' && additional.score !== '') return `score ${additional.score}`;
  return typeof additional.distance === 'number' ? `distance ${additional.distance.toFixed(4)}` : '';
}

export function SideBySide({ wb, state, collection }: { wb: Workbench; state: ObjectsViewState; collection: CollectionDefinition | null }) {
  const columns = state.compare;
  if (columns === null) return null;
  const shared = shared_hits(columns);
  const names = collection_columns(collection);
  return (
    <section class="side-by-side" aria-label="Searches side by side">
      <header class="side-by-side-head">
        <span>
          The same text as a keyword, a semantic and a hybrid search. <span class="shared-mark">Marked</span> hits are found by more than one.
        </span>
        <button type="button" class="secondary" onClick={() => close_side_by_side(wb)}>
          Close
        </button>
      </header>
      <div class="side-by-side-columns">
        {COMPARE_MODES.map((mode) => {
          const column = columns[mode];
          return (
            <section key={mode} class="compare-column" aria-label={`${TITLES[mode]} results`} aria-busy={column.loading}>
              <h3>
                {TITLES[mode]} {column.loading ? '…' : `(${column.objects.length})`}
              </h3>
              {column.error !== '' && (
                <div class="error-message" role="alert">
                  {column.error}
                </div>
              )}
              <ol class="compare-hits">
                {column.objects.map((object, i) => {
                  const row = object_row(object);
                  const also = shared.get(row.id)?.filter((m) => m !== mode) ?? [];
                  return (
                    <li key={row.id === '' ? `#${i}` : row.id} class={`compare-hit${also.length > 0 ? ' shared' : ''}`} data-id={row.id}>
                      <code class="compare-hit-id">{row.id}</code>
                      <span class="compare-hit-text">{hit_text(row.properties, names)}</span>
                      <span class="compare-hit-measure">{hit_measure(object)}</span>
                      {also.length > 0 && <span class="compare-hit-also">also in {also.map((m) => TITLES[m]).join(', ')}</span>}
                    </li>
                  );
                })}
              </ol>
            </section>
          );
        })}
      </div>
    </section>
  );
}
