// The Statistics view's part: the figures shown, the query they answer, and the property they are grouped by.

import { define_part } from '../state/store.ts';
import type { StatsGroup, StatsQuery } from './aggregate.ts';

export interface StatisticsState {
  stats_groups: StatsGroup[] | null;
  /** The query the figures shown answer (its filter, tenant and grouping). */
  stats_query: StatsQuery | null;
  stats_loading: boolean;
  stats_error: string;
  /** The property the next read groups by; empty for none. */
  stats_group_by: string;
}

export const statistics_part = define_part<StatisticsState>('statistics', () => ({
  stats_groups: null,
  stats_query: null,
  stats_loading: false,
  stats_error: '',
  stats_group_by: '',
}));
