// Subscribes a component to one part of the state: it redraws when that part changes, and only then.

import { useEffect, useState } from 'preact/hooks';
import type { Part, Store } from './store.ts';

export function use_part<S extends object>(store: Store, part: Part<S>): S {
  const [, redraw] = useState(0);
  useEffect(() => store.watch(part, () => redraw((n) => n + 1)), [store, part]);
  // Read at every draw: a change between the first draw and the subscription is not missed.
  return store.read(part);
}
