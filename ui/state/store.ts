// The store that holds the one WorkbenchState record. Operations change it through `update`;
// views subscribe and redraw.

import type { WorkbenchState } from './state.ts';

export type StateChange = Partial<WorkbenchState> | ((state: WorkbenchState) => Partial<WorkbenchState>);

export interface Store {
  get(): WorkbenchState;
  /** Applies a change as one update; subscribers hear of it once. */
  update(change: StateChange): void;
  subscribe(listener: (state: WorkbenchState) => void): () => void;
}

export function create_store(initial: WorkbenchState): Store {
  let state = initial;
  const listeners = new Set<(state: WorkbenchState) => void>();
  return {
    get: () => state,
    update(change) {
      const patch = typeof change === 'function' ? change(state) : change;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
