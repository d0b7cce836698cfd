// The models of the views that take part in navigation: what each resets when the current collection
// changes, what each loads when shown, and what each does after a connect or a change of tenant.

import { access_model } from './access/access.ts';
import { aliases_model } from './aliases/aliases.ts';
import { backups_model } from './backups/backups.ts';
import { cluster_model } from './cluster/cluster.ts';
import { changes_model } from './collection_changes/changes.ts';
import { insert_model } from './insert/operations.ts';
import { objects_model } from './objects/objects_model.ts';
import { graphql_model } from './query/run_graphql.ts';
import { schema_model } from './schema/schema_model.ts';
import { statistics_model } from './statistics/statistics.ts';
import type { ViewModels } from './state/workbench.ts';
import { tenants_model } from './tenants/tenants.ts';
import { users_model } from './users/users_model.ts';

export const view_models: ViewModels = { objects: objects_model, insert: insert_model, graphql: graphql_model, tenants: tenants_model, schema: schema_model, cluster: cluster_model, statistics: statistics_model, backups: backups_model, aliases: aliases_model, collection_changes: changes_model, access: access_model, users: users_model };
