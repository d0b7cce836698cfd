// Entry of the interface: creates the workbench and draws it into the page's root element.

import { render } from 'preact';
import { AliasesPanel } from './aliases/aliases_view.tsx';
import { BackupsPanel } from './backups/backups_view.tsx';
import { ClusterPanel } from './cluster/cluster_view.tsx';
import { load_saved_connections } from './connection/saved_model.ts';
import { ConnectionMark, QuickSwitcher } from './connection/switcher.tsx';
import { App } from './frame/app.tsx';
import { appearance_part } from './frame/appearance.ts';
import type { ViewPanels } from './frame/content.tsx';
import './frame/style.css';
import { InsertView } from './insert/insert_view.tsx';
import { ObjectsView } from './objects/objects_view.tsx';
import { apply_theme, default_url_override, stored_theme } from './page/host.ts';
import { GraphqlPanel } from './query/graphql_view.tsx';
import { RawPanel } from './query/raw_view.tsx';
import { DeleteDialog } from './schema/delete_dialog.tsx';
import { IndexPanel } from './schema/index_view.tsx';
import { OverviewPanel } from './schema/overview.tsx';
import { SchemaPanel } from './schema/schema_view.tsx';
import { StatisticsView } from './statistics/statistics_view.tsx';
import { TenantsView } from './tenants/tenants_view.tsx';
import { http_fetch } from './transport/http_fetch.ts';
import { on_demand } from './widgets/on_demand.tsx';
import { create_workbench } from './workbench_state.ts';

const wb = create_workbench({ default_url_override: default_url_override(), stored_theme: stored_theme() }, http_fetch);
// The theme mark goes on before the first paint, so the page never flashes the other theme, and then
// follows every change at once, before the next paint.
apply_theme(wb.store.read(appearance_part).theme);
wb.store.watch(appearance_part, () => apply_theme(wb.store.read(appearance_part).theme));

load_saved_connections(wb);

const root = document.getElementById('root');
// The panel of each view, drawn by the content panel when its tab is chosen. The Users and roles view,
// which only those who manage users open, is fetched when first shown.
const panels: ViewPanels = {
  overview: OverviewPanel,
  schema: SchemaPanel,
  objects: ObjectsView,
  statistics: StatisticsView,
  tenants: TenantsView,
  insert: InsertView,
  index: IndexPanel,
  graphql: GraphqlPanel,
  raw: RawPanel,
  cluster: ClusterPanel,
  backups: BackupsPanel,
  aliases: AliasesPanel,
  users: on_demand(() => import('./users/users_view.tsx').then((m) => m.UsersView)),
};

// The collection deletion dialog, the quick switcher and the connection's colour lie over the whole page,
// outside the workspace.
if (root) render(<App wb={wb} panels={panels} overlays={[DeleteDialog, QuickSwitcher, ConnectionMark]} />, root);
