// The rows of the Tenants view: each tenant's status under its current name, the filters and the order
// the table shows them in, the names a pasted list or a file gives, and the request bodies of the actions.

import type { TenantEntry } from '../database/records.ts';

/** The statuses a tenant can have, under the names the server takes today. */
export type TenantStatus = 'ACTIVE' | 'INACTIVE' | 'OFFLOADED' | 'OFFLOADING' | 'ONLOADING';

/** The server answers with the old names (HOT, COLD, FROZEN, FREEZING, UNFREEZING) and takes the new ones. */
const CURRENT_NAMES: Readonly<Record<string, TenantStatus>> = {
  HOT: 'ACTIVE',
  ACTIVE: 'ACTIVE',
  COLD: 'INACTIVE',
  INACTIVE: 'INACTIVE',
  FROZEN: 'OFFLOADED',
  OFFLOADED: 'OFFLOADED',
  FREEZING: 'OFFLOADING',
  OFFLOADING: 'OFFLOADING',
  UNFREEZING: 'ONLOADING',
  ONLOADING: 'ONLOADING',
};

/** A tenant's status under its current name; a status the workbench does not know stays as the server wrote it. */
export function status_name(status: string): string {
  return CURRENT_NAMES[status.toUpperCase()] ?? status.toUpperCase();
}

/** Whether a tenant is between two states (its data is being moved to or from cold storage). */
export function in_transition(status: string): boolean {
  const name = status_name(status);
  return name === 'OFFLOADING' || name === 'ONLOADING';
}

/** Why a tenant has no object count. */
export function uncounted_reason(status: string): string {
  switch (status_name(status)) {
    case 'INACTIVE':
      return 'Inactive: activate to count';
    case 'OFFLOADED':
      return 'Offloaded to cold storage';
    case 'OFFLOADING':
      return 'Being offloaded';
    case 'ONLOADING':
      return 'Being loaded back';
    default:
      return 'Not readable';
  }
}

export type StatusFilter = 'all' | TenantStatus;
export type TenantSort = 'name' | 'name-desc' | 'status';

export interface RowQuery {
  filter: string;
  status: StatusFilter;
  sort: TenantSort;
}

const STATUS_ORDER: readonly string[] = ['ACTIVE', 'ONLOADING', 'OFFLOADING', 'INACTIVE', 'OFFLOADED'];

const by_name = (a: TenantEntry, b: TenantEntry): number => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

function status_rank(status: string): number {
  const at = STATUS_ORDER.indexOf(status_name(status));
  return at < 0 ? STATUS_ORDER.length : at;
}

function in_name_order(list: readonly TenantEntry[]): boolean {
  for (let i = 1; i < list.length; i++) if (list[i - 1]!.name > list[i]!.name) return false;
  return true;
}

// Per list: its tenants in name order, sorted once; every filter and order starts from it.
const name_order = new WeakMap<readonly TenantEntry[], readonly TenantEntry[]>();
// The rows of the last list and query: a redraw that changes neither (a count arrived, a row was
// selected) finds them again instead of filtering a hundred thousand tenants once more.
const row_cache = new WeakMap<readonly TenantEntry[], { key: string; rows: readonly TenantEntry[] }>();
// The tenants, in name order, that the last filter of each list let through: a filter typed further (one
// that holds the last one) looks only among them, since a name holding it holds the last one too.
const last_filtered = new WeakMap<readonly TenantEntry[], { status: StatusFilter; needle: string; rows: readonly TenantEntry[] }>();

/** The tenants the table shows: those whose name holds the filter (letter case ignored) and that have the status, in the chosen order. */
export function tenant_rows(list: readonly TenantEntry[], query: RowQuery): readonly TenantEntry[] {
  const needle = query.filter.trim().toLowerCase();
  const key = `${query.status}\u0000${query.sort}\u0000${needle}`;
  const cached = row_cache.get(list);
  if (cached?.key === key) return cached.rows;
  let sorted = name_order.get(list);
  if (!sorted) name_order.set(list, (sorted = in_name_order(list) ? list : [...list].sort(by_name)));
  const every = query.status === 'all' && needle === '';
  let rows = sorted;
  if (!every) {
    const last = last_filtered.get(list);
    const among = last && last.status === query.status && needle.includes(last.needle) ? last.rows : sorted;
    rows = among.filter((t) => (query.status === 'all' || status_name(t.status) === query.status) && (needle === '' || t.name.toLowerCase().includes(needle)));
  }
  last_filtered.set(list, { status: query.status, needle, rows });
  // Backwards in a copy: the rows of every tenant in name order are the sorted list itself.
  if (query.sort === 'name-desc') rows = [...rows].reverse();
  // Status first, each status in name order: one pass per status keeps the name order within it.
  if (query.sort === 'status') rows = [...STATUS_ORDER, null].flatMap((status) => rows.filter((t) => (STATUS_ORDER[status_rank(t.status)] ?? null) === status));
  row_cache.set(list, { key, rows });
  return rows;
}

/** The tenant names of a pasted list or a file: one per line or separated by commas, semicolons or blanks, each once. */
export function parse_tenant_names(text: string): string[] {
  return [...new Set(text.split(/[\s,;]+/).filter((name) => name !== ''))];
}

/** Tenants per request: the server changes at most 100 tenants' status in one request. */
export const TENANTS_PER_REQUEST = 100;

/** `items` in pieces of at most TENANTS_PER_REQUEST. */
export function request_batches<T>(items: readonly T[]): T[][] {
  const batches: T[][] = [];
  for (let from = 0; from < items.length; from += TENANTS_PER_REQUEST) batches.push(items.slice(from, from + TENANTS_PER_REQUEST));
  return batches;
}

/** What an action on tenants does. */
export type TenantAction = 'activate' | 'deactivate' | 'offload' | 'delete';

/** The status an action asks for (delete asks none). */
export const ACTION_STATUS: Readonly<Record<Exclude<TenantAction, 'delete'>, TenantStatus>> = {
  activate: 'ACTIVE',
  deactivate: 'INACTIVE',
  offload: 'OFFLOADED',
};

/** The bodies of PUT /v1/schema/{class}/tenants that give `names` the status of `action`. */
export function status_bodies(names: readonly string[], action: Exclude<TenantAction, 'delete'>): { name: string; activityStatus: TenantStatus }[][] {
  return request_batches(names.map((name) => ({ name, activityStatus: ACTION_STATUS[action] })));
}

/** Whether `names` have all left the transitional states in `list` (a tenant no longer listed has too). */
export function settled(list: readonly TenantEntry[], names: ReadonlySet<string>): boolean {
  return !list.some((t) => names.has(t.name) && in_transition(t.status));
}

/** "1 tenant", "3 tenants", with the count's thousands separated. */
export const tenant_count_text = (n: number): string => `${n.toLocaleString('en-US')} tenant${n === 1 ? '' : 's'}`;
