// Reading a collection's statistics: one Aggregate query of the current collection (and tenant), with the
// Objects view's filter and the chosen grouping; and the view's model.

import { collection_name } from '../database/records.ts';
import { GRAPHQL_PATH } from '../database/paths.ts';
import { read_graphql } from '../database/replies.ts';
import { objects_part } from '../objects/objects_state.ts';
import { where_text } from '../objects/where.ts';
import { current_collection } from '../state/derived.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { chosen_tenant, ensure_tenants, needs_tenant, NO_TENANT_MESSAGE } from '../tenants/tenants.ts';
import { read_stats, stat_properties, stats_query } from './aggregate.ts';
import { statistics_part } from './statistics_state.ts';

/** Reads the statistics of the current collection as the view and the Objects filter ask them now. */
export function load_statistics(wb: Workbench): Promise<void> {
  const current = session(wb);
  const collection = current_collection(current);
  if (!collection) return Promise.resolve();
  if (needs_tenant(current, chosen_tenant(wb))) {
    drop_request(wb, statistics_part);
    wb.store.write(statistics_part, { stats_groups: null, stats_query: null, stats_loading: false, stats_error: NO_TENANT_MESSAGE });
    return Promise.resolve();
  }
  const { filter_rows, filter_join } = wb.store.read(objects_part);
  const filter = where_text(filter_rows, filter_join, collection);
  if ('error' in filter) {
    wb.store.write(statistics_part, { stats_error: `The filter of the Objects view: ${filter.error}` });
    return Promise.resolve();
  }
  const query = {
    collection: collection_name(collection),
    tenant: chosen_tenant(wb),
    where: filter.where,
    group_by: wb.store.read(statistics_part).stats_group_by,
    properties: stat_properties(collection),
  };
  return run_request(wb, {
    part: statistics_part,
    busy: 'stats_loading',
    error: 'stats_error',
    failure: 'Reading the statistics failed',
    work: async (db) => read_stats(await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: stats_query(query) } }, read_graphql), query),
    apply: (groups) => wb.store.write(statistics_part, { stats_groups: groups, stats_query: query }),
  });
}

export function group_statistics(wb: Workbench, property: string): Promise<void> {
  wb.store.write(statistics_part, { stats_group_by: property });
  return load_statistics(wb);
}

export const statistics_model: ViewModel = {
  select(wb) {
    drop_request(wb, statistics_part);
    wb.store.write(statistics_part, { stats_groups: null, stats_query: null, stats_loading: false, stats_error: '', stats_group_by: '' });
  },
  show(wb) {
    void ensure_tenants(wb).then(() => load_statistics(wb));
  },
  tenant_chosen: (wb) => {
    drop_request(wb, statistics_part);
    wb.store.write(statistics_part, { stats_groups: null, stats_query: null, stats_loading: false, stats_error: '' });
  },
};
