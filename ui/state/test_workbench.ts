// A workbench for unit tests: the given state over the initial one, connected (unless the state says
// otherwise) to the database its form names, with every view model in place.

import { bind_connection } from '../database/connection.ts';
import { view_models } from '../view_models.ts';
import { initial_state, type WorkbenchState } from './state.ts';
import { create_store } from './store.ts';
import type { HttpFetch, Workbench } from './workbench.ts';

export function test_workbench(over: Partial<WorkbenchState>, fetch: HttpFetch): Workbench {
  const state = { ...initial_state(), ...over };
  if (!('connection' in over)) state.connection = bind_connection(state);
  return { store: create_store(state), fetch, views: view_models };
}
