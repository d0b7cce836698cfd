// The filter builder's rows and Browse's order: what the query of the Objects view filters and sorts by.

import { current_collection } from '../state/derived.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { objects_part, type ObjectsState } from './objects_state.ts';
import { filterable_properties, fitted_value, indexes_null_state, operators_for, type FilterJoin, type FilterRow } from './where.ts';

/** A new filter row on the first property, with the first operator its type offers. */
export function add_filter_row(wb: Workbench): void {
  const collection = current_collection(session(wb));
  const first = filterable_properties(collection)[0];
  if (!first) return;
  const operator = operators_for(first.data_type, indexes_null_state(collection))[0]!;
  const row = { property: first.name, operator, value: '' };
  wb.store.write(objects_part, (s) => ({ filter_rows: [...s.filter_rows, { ...row, value: fitted_value(row, first.data_type) }] }));
}

/** Changes a row; another property keeps the operator only where its type offers it. */
export function change_filter_row(wb: Workbench, index: number, change: Partial<FilterRow>): void {
  const collection = current_collection(session(wb));
  wb.store.write(objects_part, (s) => ({
    filter_rows: s.filter_rows.map((row, i) => {
      if (i !== index) return row;
      const changed = { ...row, ...change };
      const property = filterable_properties(collection).find((p) => p.name === changed.property);
      const offered = property ? operators_for(property.data_type, indexes_null_state(collection)) : [];
      if (!property) return changed;
      const fitted = offered.includes(changed.operator) ? changed : { ...changed, operator: offered[0]! };
      return { ...fitted, value: fitted_value(fitted, property.data_type) };
    }),
  }));
}

export function remove_filter_row(wb: Workbench, index: number): void {
  wb.store.write(objects_part, (s) => ({ filter_rows: s.filter_rows.filter((_, i) => i !== index) }));
}

export function set_filter_join(wb: Workbench, join: FilterJoin): void {
  wb.store.write(objects_part, { filter_join: join });
}

export function change_sort(wb: Workbench, sort: Partial<Pick<ObjectsState, 'sort_property' | 'sort_order'>>): void {
  wb.store.write(objects_part, sort);
}

/** Puts the filter, as the argument of a GraphQL query, on the clipboard. */
export async function copy_where(wb: Workbench, where: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<void> {
  try {
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(`where: ${where}`);
  } catch {
    wb.store.write(objects_part, { objects_error: 'Could not copy the filter: the clipboard refused it.' });
  }
}
