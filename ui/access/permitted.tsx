// How a view asks whether the connected user may take an action: a hook for function components, and a
// component for class components (whose own redraws are kept to their props). Both redraw when the
// user's roles change, and give a control's `disabled` and `title` from one place.

import type { ComponentChildren } from 'preact';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { access_part, may } from './access.ts';
import type { Permit, Target } from './permissions.ts';

/** The user's permit for actions, as a function of the view; the component redraws when the roles change. */
export function use_may(wb: Workbench): (action: string, target?: Target) => Permit {
  use_part(wb.store, access_part);
  return (action, target) => may(wb, action, target);
}

/** The tooltip of a control: the reason it is disabled when the user may not, else its own title. */
export const permit_title = (permit: Permit, own?: string): string | undefined => (permit.allowed ? own : permit.reason);

/** Draws `children` with the permit of `action` on `target`. */
export function Permitted({ wb, action, target, children }: { wb: Workbench; action: string; target?: Target; children: (permit: Permit) => ComponentChildren }) {
  const ask = use_may(wb);
  return <>{children(ask(action, target))}</>;
}
