// The content panel: the panel of the current view, or an empty state.

import { collections, workspace_panel } from '../state/derived.ts';
import { session_part, type SessionState, type ViewKey } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';

/** The views draw their own panels from the parts they subscribe to; views not built yet show an empty panel. */
export type ViewPanels = Partial<Record<ViewKey, (props: { wb: Workbench }) => preact.JSX.Element>>;

function OverviewEmpty({ state }: { state: SessionState }) {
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

export function ContentPanel({ wb, panels }: { wb: Workbench; panels: ViewPanels }) {
  const state = use_part(wb.store, session_part);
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
      {Panel && (view !== 'overview' || collections(state).length > 0) ? <Panel wb={wb} /> : null}
    </section>
  );
}
