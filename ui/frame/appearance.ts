// The appearance part: the theme, its initial value from storage, and the only writer of it.

import type { Theme } from '../page/host.ts';
import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

export interface AppearanceState {
  theme: Theme;
}

export const appearance_part = define_part<AppearanceState>('appearance', (env) => ({ theme: env.stored_theme === 'light' ? 'light' : 'dark' }));

export function toggle_theme(wb: Workbench): void {
  wb.store.write(appearance_part, (state): AppearanceState => ({ theme: state.theme === 'dark' ? 'light' : 'dark' }));
}
