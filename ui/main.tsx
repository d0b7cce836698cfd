// Entry of the interface: creates the state and draws the workbench into the page's root element.

import { render } from 'preact';
import { App } from './frame/app.tsx';
import type { ViewPanels } from './frame/content.tsx';
import { apply_theme, default_url_override, stored_theme } from './frame/host.ts';
import './frame/style.css';
import { InsertView } from './insert/insert_view.tsx';
import { ObjectsView } from './objects/objects_view.tsx';
import { GraphqlPanel } from './query/graphql_view.tsx';
import { RawPanel } from './query/raw_view.tsx';
import { DeleteDialog } from './schema/delete_dialog.tsx';
import { IndexPanel } from './schema/index_view.tsx';
import { OverviewPanel } from './schema/overview.tsx';
import { SchemaPanel } from './schema/schema_view.tsx';
import { initial_state } from './state/state.ts';
import { create_store } from './state/store.ts';
import type { Workbench } from './state/workbench.ts';
import { http_fetch } from './transport/http_fetch.ts';
import { view_models } from './view_models.ts';

const state = initial_state({ default_url_override: default_url_override(), stored_theme: stored_theme() });
// The theme mark goes on before the first paint, so the page never flashes the other theme.
apply_theme(state.theme);
const wb: Workbench = { store: create_store(state), fetch: http_fetch, views: view_models };
// The theme mark and the stored value follow every change at once, before the next paint.
let applied_theme = state.theme;
wb.store.subscribe(({ theme }) => {
  if (theme === applied_theme) return;
  applied_theme = theme;
  apply_theme(theme);
});

const root = document.getElementById('root');
// The panel of each view, drawn by the content panel when its tab is chosen.
const panels: ViewPanels = {
  overview: OverviewPanel,
  schema: SchemaPanel,
  objects: ObjectsView,
  insert: InsertView,
  index: IndexPanel,
  graphql: GraphqlPanel,
  raw: RawPanel,
};

// The collection deletion dialog lies over the whole page, outside the workspace.
if (root) render(<App wb={wb} panels={panels} overlays={[DeleteDialog]} />, root);
