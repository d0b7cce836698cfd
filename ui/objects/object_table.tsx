// The table view of the list: one row per object, a column per property (nested values as compact
// JSON), a header that stays in view, columns that can be hidden, and only the rows in view drawn, so
// that ten thousand rows scroll as lightly as ten. A row opens its card.

import { useState } from 'preact/hooks';
import { current_collection } from '../state/derived.ts';
import type { ObjectRecord, WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { cell_text, collection_columns, object_row, property_columns, type ObjectRow } from './export_format.ts';
import { open_row, toggle_column } from './operations.ts';

/** The height of a row in pixels (fixed, so that the rows in view follow from the scroll position). */
export const ROW_HEIGHT = 32;
/**
 * The rows drawn move in blocks of this many: the table is drawn again only when the scroll position
 * enters another block, and a block is drawn beyond each edge of the view so that a scroll shows no gap.
 */
const BLOCK = 16;
const VIEW_HEIGHT = 480;
/** Below the rows of a short table: the height of a horizontal scroll bar. */
const SCROLLBAR_ROOM = 18;
/** Fixed column widths: the table is not laid out again from the content of the rows drawn at each scroll. */
const ID_WIDTH_EM = 22;
const COLUMN_WIDTH_EM = 12;

interface TableData {
  rows: ObjectRow[];
  columns: string[];
}

// The rows of a list are read once per list, not on every scroll.
const table_cache = new WeakMap<readonly ObjectRecord[], TableData>();

/** The rows and columns of a list: the collection's properties in schema order, then any others found. */
export function table_data(list: readonly ObjectRecord[], schema_names: readonly string[]): TableData {
  let data = table_cache.get(list);
  if (!data) {
    const rows = list.map(object_row);
    const columns = [...new Set([...schema_names, ...property_columns(rows)])];
    data = { rows, columns };
    table_cache.set(list, data);
  }
  return data;
}

export function ObjectTable({ wb, state }: { wb: Workbench; state: WorkbenchState }) {
  const [block, set_block] = useState(0);
  const { rows, columns } = table_data(state.object_list, collection_columns(current_collection(state)));
  const shown = columns.filter((name) => !state.hidden_columns.includes(name));
  const first = Math.max(0, (block - 1) * BLOCK);
  const last = Math.min(rows.length, (block + 1) * BLOCK + Math.ceil(VIEW_HEIGHT / ROW_HEIGHT) + BLOCK);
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
        </fieldset>
      </details>
      <div class="object-table-scroll" style={{ height: `${Math.min(VIEW_HEIGHT, (rows.length + 1) * ROW_HEIGHT + SCROLLBAR_ROOM)}px` }} onScroll={(e) => set_block(Math.floor(e.currentTarget.scrollTop / ROW_HEIGHT / BLOCK))}>
        <table class="object-table" aria-rowcount={rows.length + 1} style={{ width: `${ID_WIDTH_EM + COLUMN_WIDTH_EM * shown.length}em` }}>
          <thead>
            <tr aria-rowindex={1}>
              <th scope="col">id</th>
              {shown.map((name) => (
                <th key={name} scope="col">
                  {name}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {first > 0 && <tr class="table-spacer" aria-hidden="true" style={{ height: `${first * ROW_HEIGHT}px` }} />}
            {rows.slice(first, last).map((row, i) => (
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
              </tr>
            ))}
            {last < rows.length && <tr class="table-spacer" aria-hidden="true" style={{ height: `${(rows.length - last) * ROW_HEIGHT}px` }} />}
          </tbody>
        </table>
      </div>
    </div>
  );
}
