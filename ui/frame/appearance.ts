// The appearance model: the only writer of the theme.

import type { Workbench } from '../state/workbench.ts';

export function toggle_theme(wb: Workbench): void {
  wb.store.update((state) => ({ theme: state.theme === 'dark' ? 'light' : 'dark' }));
}
