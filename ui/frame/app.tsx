// The frame of the workbench: rail, top bar, tab bar and content panel.

import type { WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { ContentPanel, type ViewPanels } from './content.tsx';
import { LeftRail } from './rail.tsx';
import { Tabs } from './tabs.tsx';
import { TopBar } from './top_bar.tsx';
import { use_store } from './use_store.ts';

/** Page-level overlays (dialogs), drawn over the whole page after the shell; each decides when it shows. */
export type PageOverlay = (props: { wb: Workbench; state: WorkbenchState }) => preact.JSX.Element | null;

export function App({ wb, panels = {}, overlays = [] }: { wb: Workbench; panels?: ViewPanels; overlays?: PageOverlay[] }) {
  const state = use_store(wb.store);
  return (
    <>
      <div class="compass-shell">
        <LeftRail wb={wb} state={state} />
        <main class="workspace">
          <TopBar wb={wb} state={state} />
          <Tabs wb={wb} state={state} />
          <ContentPanel wb={wb} state={state} panels={panels} />
        </main>
      </div>
      {overlays.map((Overlay, i) => (
        <Overlay key={i} wb={wb} state={state} />
      ))}
    </>
  );
}
