// Subscribes a component to one part of the state: it redraws when that part changes, and only then.

import { useEffect, useRef, useState } from 'preact/hooks';
import type { Part, Store } from './store.ts';

export function use_part<S extends object>(store: Store, part: Part<S>): S {
  const [, redraw] = useState(0);
  const value = store.read(part);
  const drawn = useRef(value);
  drawn.current = value;
  useEffect(() => {
    const changed = () => {
      if (store.read(part) !== drawn.current) redraw((n) => n + 1);
    };
    const stop = store.watch(part, changed);
    // The subscription starts after the first draw: a change in between would otherwise go unseen.
    changed();
    return stop;
  }, [store, part]);
  return value;
}
