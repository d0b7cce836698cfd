// A component whose code is fetched when it is first drawn: the views few users open on a given day
// stay out of the first page's script. The load starts once and is shared by every later drawing.

import type { ComponentType, JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export function on_demand<P extends object>(load: () => Promise<ComponentType<P>>): (props: P) => JSX.Element {
  let loading: Promise<ComponentType<P>> | null = null;
  let loaded: ComponentType<P> | null = null;
  return function OnDemand(props: P) {
    const [component, set_component] = useState<ComponentType<P> | null>(() => loaded);
    const [failure, set_failure] = useState('');
    useEffect(() => {
      if (component) return;
      let shown = true;
      loading ??= load().then((c) => (loaded = c));
      loading.then(
        (c) => shown && set_component(() => c),
        (e: unknown) => {
          // A failed fetch (the connection dropped) may be tried again on the next drawing.
          loading = null;
          if (shown) set_failure(e instanceof Error ? e.message : String(e));
        },
      );
      return () => {
        shown = false;
      };
    }, []);
    const Component = component;
    if (Component) return <Component {...props} />;
    if (failure) return <p class="error-message" role="alert">{`This part of the workbench could not be loaded: ${failure}`}</p>;
    return <p class="still-waiting">Loading…</p>;
  };
}
