// The content panel: the panel of the current view, or an empty state.

import { collections, workspace_panel } from '../state/derived.ts';
import type { ViewKey, WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';

/** The views draw their own panels; views not built yet show an empty panel. */
export type ViewPanels = Partial<Record<ViewKey, (props: { wb: Workbench; state: WorkbenchState }) => preact.JSX.Element>>;

function OverviewEmpty({ state }: { state: WorkbenchState }) {
  if (state.loaded_schema === null) {
    return (
      <div class="empty-state large">
        Click <strong>Connect</strong> to load the schema from Weaviate.
      </div>
    );
  }
  if (collections(state).length === 0) {
    return <div class="empty-state large">Connected, but no classes are defined in this Weaviate instance yet.</div>;
  }
  return null;
}

export function ContentPanel({ wb, state, panels }: { wb: Workbench; state: WorkbenchState; panels: ViewPanels }) {
  const kind = workspace_panel(state);
  if (kind === 'empty') {
    return (
      <section class="content-panel" aria-label="Workspace">
        <div class="empty-state large">Connect to Weaviate to begin exploring your vector database.</div>
      </section>
    );
  }
  const view = state.current_view;
  const Panel = panels[view];
  return (
    <section class="content-panel" role="tabpanel" id={`panel-${view}`} aria-labelledby={`tab-${view}`}>
      {view === 'overview' && <OverviewEmpty state={state} />}
      {Panel && (view !== 'overview' || collections(state).length > 0) ? <Panel wb={wb} state={state} /> : null}
    </section>
  );
}
