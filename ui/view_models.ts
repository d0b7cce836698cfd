// The models of the views that take part in navigation: what each resets when the current collection
// changes, and what each loads when shown.

import { insert_model } from './insert/operations.ts';
import { objects_model } from './objects/operations.ts';
import { graphql_model } from './query/run_graphql.ts';
import type { ViewModels } from './state/workbench.ts';
import { tenants_model } from './tenants/tenants.ts';

export const view_models: ViewModels = { objects: objects_model, insert: insert_model, graphql: graphql_model, tenants: tenants_model };
