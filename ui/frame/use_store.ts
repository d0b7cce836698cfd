// Subscribes a view to the store: it redraws after every update.

import { useEffect, useState } from 'preact/hooks';
import type { WorkbenchState } from '../state/state.ts';
import type { Store } from '../state/store.ts';

export function use_store(store: Store): WorkbenchState {
  const [state, set_state] = useState(store.get());
  useEffect(() => {
    set_state(store.get());
    return store.subscribe(set_state);
  }, [store]);
  return state;
}
