// The table view of the list: one row per object, a column per property (nested values as compact
// JSON), a header that stays in view, columns that can be hidden, and only the rows in view drawn, so
// that ten thousand rows scroll as lightly as ten. A row opens its card.

import { useEffect, useRef, useState } from 'preact/hooks';
import { current_collection } from '../state/derived.ts';
import type { ObjectRecord } from '../database/records.ts';
import type { ObjectsViewState } from './objects_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { cell_text, collection_columns, object_row, type ObjectRow } from './export_format.ts';
import { open_row, toggle_column } from './cards.ts';
import { vectors_cell } from './object_vectors.ts';

/** The column of the objects' vectors, when the list carries them; no property can bear this name. */
const VECTORS_COLUMN = '#vectors';
import { BLOCK, ROW_HEIGHT, ROWS_IN_VIEW, row_at, SpacerRow, VIEW_HEIGHT } from '../widgets/row_window.tsx';

/** Below the rows of a short table: the height of a horizontal scroll bar. */
const SCROLLBAR_ROOM = 18;
/** Fixed column widths: the table is not laid out again from the content of the rows drawn at each scroll. */
const ID_WIDTH_EM = 22;
const COLUMN_WIDTH_EM = 12;

// Property names of a list beyond those of the schema (a property added since the schema was read),
// found once per list.
const extra_cache = new WeakMap<readonly ObjectRecord[], string[]>();

/** The property names of the rows of `list` that `known` does not hold, in the order they first appear. */
function extra_columns(list: readonly ObjectRecord[], known: readonly string[]): string[] {
  let extra = extra_cache.get(list);
  if (!extra) {
    const seen = new Set(known);
    extra = [];
    for (const object of list) {
      for (const name in object_row(object).properties) {
        if (!seen.has(name)) {
          seen.add(name);
          extra.push(name);
        }
      }
    }
    extra_cache.set(list, extra);
  }
  return extra;
}

/**
 * Whether the table has been painted with `list`. Until then it draws only the rows in view and the
 * schema's columns, so that a list of ten thousand shows soon after its reply; the blocks around the
 * view and the columns that only the rows name (a property added since the schema was read, found by
 * a look through every row) follow in a task of their own after that paint.
 */
function use_painted(list: readonly ObjectRecord[]): boolean {
  const [painted, set_painted] = useState<readonly ObjectRecord[] | null>(null);
  useEffect(() => {
    if (painted === list) return;
    const timer = setTimeout(() => set_painted(list));
    return () => clearTimeout(timer);
  }, [list]);
  return painted === list;
}

export function ObjectTable({ wb, state }: { wb: Workbench; state: ObjectsViewState }) {
  const [block, set_block] = useState(0);
  // The first row in view, as of the last scroll: the rows a first drawing shows.
  const top_row = useRef(0);
  const list = state.object_list;
  const painted = use_painted(list);
  const schema_names = collection_columns(current_collection(state));
  const columns = painted ? [...new Set([...schema_names, ...extra_columns(list, schema_names)])] : schema_names;
  const shown = columns.filter((name) => !state.hidden_columns.includes(name));
  const vectors = state.listed_query?.with_vectors === true;
  const vectors_shown = vectors && !state.hidden_columns.includes(VECTORS_COLUMN);
  const first = painted ? Math.max(0, (block - 1) * BLOCK) : Math.min(top_row.current, Math.max(0, list.length - ROWS_IN_VIEW));
  const last = Math.min(list.length, painted ? (block + 1) * BLOCK + ROWS_IN_VIEW + BLOCK : first + ROWS_IN_VIEW);
  const open = (row: ObjectRow) => open_row(wb, row.id);
  return (
    <div class="object-table-box">
      <details class="table-columns">
        <summary>Columns</summary>
        <fieldset>
          <legend>Shown columns</legend>
          {columns.map((name) => (
            <label key={name}>
              <input type="checkbox" checked={!state.hidden_columns.includes(name)} onChange={() => toggle_column(wb, name)} />
              {name}
            </label>
          ))}
          {vectors && (
            <label>
              <input type="checkbox" checked={vectors_shown} onChange={() => toggle_column(wb, VECTORS_COLUMN)} />
              vectors
            </label>
          )}
        </fieldset>
      </details>
      <div
        class="object-table-scroll"
        style={{ height: `${Math.min(VIEW_HEIGHT, (list.length + 1) * ROW_HEIGHT + SCROLLBAR_ROOM)}px` }}
        onScroll={(e) => {
          top_row.current = row_at(e.currentTarget.scrollTop);
          set_block(Math.floor(top_row.current / BLOCK));
        }}
      >
        <table class="object-table" aria-rowcount={list.length + 1} style={{ width: `${ID_WIDTH_EM + COLUMN_WIDTH_EM * (shown.length + (vectors_shown ? 1 : 0))}em` }}>
          <thead>
            <tr aria-rowindex={1}>
              <th scope="col">id</th>
              {shown.map((name) => (
                <th key={name} scope="col">
                  {name}
                </th>
              ))}
              {vectors_shown && <th scope="col">vectors</th>}
            </tr>
          </thead>
          <tbody>
            <SpacerRow rows={first} />
            {list.slice(first, last).map((object) => [object, object_row(object)] as const).map(([object, row], i) => (
              <tr
                key={first + i}
                aria-rowindex={first + i + 2}
                class={row.id !== '' && row.id === state.open_row_id ? 'open' : undefined}
                tabIndex={0}
                onClick={() => open(row)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') open(row);
                }}
              >
                <td>{row.id}</td>
                {shown.map((name) => (
                  <td key={name}>{cell_text(row.properties[name])}</td>
                ))}
                {vectors_shown && <td>{vectors_cell(object)}</td>}
              </tr>
            ))}
            <SpacerRow rows={list.length - last} />
          </tbody>
        </table>
      </div>
    </div>
  );
}
