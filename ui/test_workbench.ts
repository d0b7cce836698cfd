// A workbench for unit tests: the given state over the initial one, connected (unless the state says
// otherwise) to the database its form names, with every view model in place.

import { bind_connection } from './database/connection.ts';
import type { Workbench } from './state/workbench.ts';
import type { HttpFetch } from './transport/http_fetch.ts';
import { create_workbench, initial_state, owner_of, PARTS, whole_state, write_fields, type WorkbenchState } from './workbench_state.ts';

export function test_workbench(over: Partial<WorkbenchState>, fetch: HttpFetch): Workbench {
  const wb = create_workbench({}, fetch);
  const state = { ...initial_state(), ...over };
  write_fields(wb.store, { ...over, ...('connection' in over ? {} : { connection: bind_connection(state) }) });
  return wb;
}

/** The whole state of a test workbench. */
export const state_of = (wb: Workbench): WorkbenchState => whole_state(wb.store);

/** Sets fields of any parts, as a test's step. */
export const set_state = (wb: Workbench, fields: Partial<WorkbenchState>): void => write_fields(wb.store, fields);

/** Records the whole state after every change of any part. */
export function record_states(wb: Workbench): WorkbenchState[] {
  const states: WorkbenchState[] = [];
  for (const part of PARTS) wb.store.watch(part, () => states.push(whole_state(wb.store)));
  return states;
}

/** Calls `listener` with a field's value after every change of the part that holds it. */
export function watch_field<K extends keyof WorkbenchState>(wb: Workbench, field: K, listener: (value: WorkbenchState[K]) => void): void {
  const part = owner_of(field)!;
  wb.store.watch(part, () => listener(whole_state(wb.store)[field]));
}
