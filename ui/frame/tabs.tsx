// The tab bar of the workspace views; arrow keys, Home and End move between the enabled tabs.

import { view_enabled } from '../state/derived.ts';
import { choose_view } from '../state/navigation.ts';
import { DATABASE_VIEWS, session_part, VIEW_KEYS, type SessionState, type ViewKey } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';

/** The views that have a tab: all but the views of the whole database, which the top bar opens. */
const TAB_KEYS: ViewKey[] = VIEW_KEYS.filter((view) => !DATABASE_VIEWS.includes(view));

export const VIEW_LABELS: Record<ViewKey, string> = {
  overview: 'Overview',
  schema: 'Schema',
  objects: 'Objects',
  statistics: 'Statistics',
  tenants: 'Tenants',
  insert: 'Insert',
  index: 'Index',
  graphql: 'GraphQL',
  raw: 'Raw',
  cluster: 'Cluster',
  backups: 'Backups',
  aliases: 'Aliases',
  users: 'Users and roles',
};

function next_enabled(state: SessionState, from: ViewKey, key: string): ViewKey | undefined {
  const enabled = TAB_KEYS.filter((v) => view_enabled(state, v));
  const at = enabled.indexOf(from);
  switch (key) {
    case 'ArrowRight':
      return enabled[(at + 1) % enabled.length];
    case 'ArrowLeft':
      return enabled[(at - 1 + enabled.length) % enabled.length];
    case 'Home':
      return enabled[0];
    case 'End':
      return enabled[enabled.length - 1];
    default:
      return undefined;
  }
}

export function Tabs({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  // The selected tab takes the focus stop; when it is disabled (after a failed connect), Overview does.
  const focus_stop = view_enabled(state, state.current_view) ? state.current_view : 'overview';
  return (
    <div
      class="tabs"
      role="tablist"
      aria-label="Workbench views"
      onKeyDown={(e) => {
        const target = next_enabled(state, (e.target as HTMLElement).dataset.view as ViewKey, e.key);
        if (!target) return;
        e.preventDefault();
        choose_view(wb, target);
        document.getElementById(`tab-${target}`)?.focus();
      }}
    >
      {TAB_KEYS.map((view) => {
        const selected = view === state.current_view;
        return (
          <button
            key={view}
            type="button"
            role="tab"
            id={`tab-${view}`}
            data-view={view}
            class={`tab${selected ? ' active' : ''}`}
            aria-selected={selected}
            aria-controls={`panel-${view}`}
            tabIndex={view === focus_stop ? 0 : -1}
            disabled={!view_enabled(state, view)}
            onClick={() => choose_view(wb, view)}
          >
            {VIEW_LABELS[view]}
          </button>
        );
      })}
    </div>
  );
}
