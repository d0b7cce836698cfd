// The Tenants view's part: the table's filters, order and selection, the object counts of the tenants
// shown, the list of names to add, and the action asked for or running.

import { define_part } from '../state/store.ts';
import type { StatusFilter, TenantAction, TenantSort } from './tenant_rows.ts';

/** An action waiting for the user's confirmation. */
export interface PendingAction {
  action: TenantAction;
  names: readonly string[];
  /** For delete: the objects of the active tenants among them; null while they are counted or when they could not be. */
  objects: number | null;
  /** For delete: tenants whose objects cannot be counted (not active). */
  uncounted: number;
  counting: boolean;
}

export interface TenantViewState {
  tenant_filter: string;
  tenant_status_filter: StatusFilter;
  tenant_sort: TenantSort;
  selected_tenants: ReadonlySet<string>;
  /** Object counts of active tenants, by name: asked for the rows in view; null where the count failed. */
  tenant_counts: Readonly<Record<string, number | null>>;
  add_names_text: string;
  add_inactive: boolean;
  pending_action: PendingAction | null;
  action_busy: boolean;
  /** What the running action has done so far. */
  action_progress: string;
  action_error: string;
  /** What the last action did. */
  action_notice: string;
}

export const tenant_view_part = define_part<TenantViewState>('tenant_view', () => ({
  tenant_filter: '',
  tenant_status_filter: 'all',
  tenant_sort: 'name',
  selected_tenants: new Set<string>(),
  tenant_counts: {},
  add_names_text: '',
  add_inactive: false,
  pending_action: null,
  action_busy: false,
  action_progress: '',
  action_error: '',
  action_notice: '',
}));
