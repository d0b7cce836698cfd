// The Users and roles view, loaded when first shown: only those who manage users open it, and the
// first page stays small without it.

import type { JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { Workbench } from '../state/workbench.ts';

type View = (props: { wb: Workbench }) => JSX.Element;

let loading: Promise<View> | null = null;

export function UsersPanel({ wb }: { wb: Workbench }) {
  const [view, set_view] = useState<View | null>(null);
  useEffect(() => {
    let shown = true;
    void (loading ??= import('./users_view.tsx').then((m) => m.UsersView)).then((loaded) => shown && set_view(() => loaded));
    return () => {
      shown = false;
    };
  }, []);
  const Loaded = view;
  return Loaded ? <Loaded wb={wb} /> : <p class="still-waiting">Loading…</p>;
}
