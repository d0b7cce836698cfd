// The filter builder (rows of property, operator and value, joined by And or Or), the `where` text it
// makes with its Copy button, and Browse's order.

import { current_collection } from '../state/derived.ts';
import type { ObjectsViewState } from './objects_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { add_filter_row, change_filter_row, change_sort, copy_where, remove_filter_row, set_filter_join } from './filters.ts';
import { effective_search_mode } from './search.ts';
import { filterable_properties, indexes_null_state, LIST_HINT, operators_for, takes_choice, where_text, type FilterOperator, type FilterRow, type FilterableProperty } from './where.ts';

function ValueInput({ wb, row, index, property }: { wb: Workbench; row: FilterRow; index: number; property: FilterableProperty | undefined }) {
  const label = `Filter ${index + 1} value`;
  const set = (value: string) => change_filter_row(wb, index, { value });
  if (takes_choice(row.operator, property?.data_type ?? '')) {
    return (
      <select aria-label={label} value={row.value} onChange={(e) => set(e.currentTarget.value)}>
        <option value="true">true</option>
        <option value="false">false</option>
      </select>
    );
  }
  const list = row.operator === 'ContainsAny' || row.operator === 'ContainsAll';
  const placeholder = list ? 'a, b, "c, d"' : property?.data_type.startsWith('date') ? '2024-01-31T00:00:00Z' : 'value';
  return (
    <input
      type="text"
      aria-label={label}
      placeholder={placeholder}
      title={list ? LIST_HINT : undefined}
      aria-description={list ? LIST_HINT : undefined}
      value={row.value}
      onInput={(e) => set(e.currentTarget.value)}
    />
  );
}

export function FilterPanel({ wb, state }: { wb: Workbench; state: ObjectsViewState }) {
  const collection = current_collection(state);
  const properties = filterable_properties(collection);
  const null_state = indexes_null_state(collection);
  const built = where_text(state.filter_rows, state.filter_join, collection);
  const browse = effective_search_mode(state) === 'browse';
  const sortable = properties.filter((p) => !p.data_type.startsWith('uuid'));
  return (
    <section class="filter-panel" aria-label="Filters">
      {state.filter_rows.map((row, index) => {
        const property = properties.find((p) => p.name === row.property);
        const operators = property ? operators_for(property.data_type, null_state) : [];
        return (
          <div class="filter-row" key={index}>
            {index > 0 && <span class="filter-join-word">{state.filter_join}</span>}
            <select aria-label={`Filter ${index + 1} property`} value={row.property} onChange={(e) => change_filter_row(wb, index, { property: e.currentTarget.value })}>
              {properties.map((p) => (
                <option key={p.name} value={p.name}>
                  {p.name} ({p.data_type})
                </option>
              ))}
            </select>
            <select
              aria-label={`Filter ${index + 1} operator`}
              value={row.operator}
              onChange={(e) => change_filter_row(wb, index, { operator: e.currentTarget.value as FilterOperator })}
            >
              {operators.map((operator) => (
                <option key={operator} value={operator}>
                  {operator}
                </option>
              ))}
            </select>
            <ValueInput wb={wb} row={row} index={index} property={property} />
            <button type="button" class="secondary" aria-label={`Remove filter ${index + 1}`} onClick={() => remove_filter_row(wb, index)}>
              ×
            </button>
          </div>
        );
      })}
      <div class="filter-actions">
        <button type="button" class="secondary" disabled={properties.length === 0} onClick={() => add_filter_row(wb)}>
          Add filter
        </button>
        {state.filter_rows.length > 1 && (
          <div class="filter-join" role="radiogroup" aria-label="Join filters">
            {(['And', 'Or'] as const).map((join) => (
              <label key={join} class={`toggle-chip${state.filter_join === join ? ' active' : ''}`}>
                <input type="radio" name="filterJoin" value={join} checked={state.filter_join === join} onChange={() => set_filter_join(wb, join)} />
                {join}
              </label>
            ))}
          </div>
        )}
        {browse && (
          <>
            <label class="search-control">
              <span class="field-caption">Sort by</span>
              <select value={state.sort_property} onChange={(e) => change_sort(wb, { sort_property: e.currentTarget.value })}>
                <option value="">(id)</option>
                {sortable.map((p) => (
                  <option key={p.name} value={p.name}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
            <label class="search-control">
              <span class="field-caption">Order</span>
              <select
                value={state.sort_order}
                disabled={state.sort_property === ''}
                onChange={(e) => change_sort(wb, { sort_order: e.currentTarget.value === 'desc' ? 'desc' : 'asc' })}
              >
                <option value="asc">Ascending</option>
                <option value="desc">Descending</option>
              </select>
            </label>
          </>
        )}
      </div>
      {'error' in built ? (
        <p class="filter-error">{built.error}</p>
      ) : (
        built.where !== null && (
          <div class="where-line">
            <code class="where-text" aria-label="where argument" title={`where: ${built.where}`}>
              where: {built.where}
            </code>
            <button type="button" class="secondary" onClick={() => void copy_where(wb, built.where!)}>
              Copy where
            </button>
          </div>
        )
      )}
    </section>
  );
}
