// The frame of the workbench: rail, top bar, tab bar and content panel. Each draws from the parts it
// subscribes to, so that a change redraws only the panels that show it.

import type { Workbench } from '../state/workbench.ts';
import { ContentPanel, type ViewPanels } from './content.tsx';
import { LeftRail } from './rail.tsx';
import { Tabs } from './tabs.tsx';
import { TopBar } from './top_bar.tsx';

/** Page-level overlays (dialogs), drawn over the whole page after the shell; each decides when it shows. */
export type PageOverlay = (props: { wb: Workbench }) => preact.JSX.Element | null;

export function App({ wb, panels = {}, overlays = [] }: { wb: Workbench; panels?: ViewPanels; overlays?: PageOverlay[] }) {
  return (
    <>
      <div class="compass-shell">
        <LeftRail wb={wb} />
        <main class="workspace">
          <TopBar wb={wb} />
          <Tabs wb={wb} />
          <ContentPanel wb={wb} panels={panels} />
        </main>
      </div>
      {overlays.map((Overlay, i) => (
        <Overlay key={i} wb={wb} />
      ))}
    </>
  );
}
