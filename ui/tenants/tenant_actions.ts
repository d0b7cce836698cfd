// What the Tenants view does: counts the active tenants in view, adds tenants, and activates, deactivates,
// offloads and deletes them after a confirmation, a hundred per request, then waits until none of them is
// between two states any more.

import { GRAPHQL_PATH, tenants_path } from '../database/paths.ts';
import { count_alias, counts_query } from '../database/queries.ts';
import { collection_name, type TenantEntry } from '../database/records.ts';
import { read_counts, read_graphql, read_tenants } from '../database/replies.ts';
import { server_part } from '../connection/server_details.ts';
import { is_abort, run_request, type RunContext } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import {
  in_transition,
  parse_tenant_names,
  request_batches,
  settled,
  status_bodies,
  tenant_count_text,
  type StatusFilter,
  type TenantAction,
  type TenantSort,
} from './tenant_rows.ts';
import { tenant_view_part, type TenantViewState } from './tenant_view_state.ts';
import { choose_tenant, load_tenants, multi_tenant_collection, tenants, tenants_part } from './tenants.ts';

/** The module a server needs to offload tenants to cold storage. */
export const OFFLOAD_MODULE = 'offload-s3';
export const NO_OFFLOAD_MESSAGE = `Offloading needs the ${OFFLOAD_MODULE} module, which this server does not have enabled.`;
/** How often a tenant between two states is looked at again. */
export const POLL_MS = 1000;

const view = (wb: Workbench): TenantViewState => wb.store.read(tenant_view_part);

/** The current collection's name when it is multi-tenant; empty otherwise. */
function collection(wb: Workbench): string {
  const current = multi_tenant_collection(session(wb));
  return current ? collection_name(current) : '';
}

/** Whether the connected server can offload tenants (unknown counts as no). */
export function can_offload(wb: Workbench): boolean {
  return wb.store.read(server_part).server_info?.modules.includes(OFFLOAD_MODULE) === true;
}

export const set_tenant_filter = (wb: Workbench, tenant_filter: string): void => wb.store.write(tenant_view_part, { tenant_filter });
export const set_status_filter = (wb: Workbench, tenant_status_filter: StatusFilter): void => wb.store.write(tenant_view_part, { tenant_status_filter });
export const set_tenant_sort = (wb: Workbench, tenant_sort: TenantSort): void => wb.store.write(tenant_view_part, { tenant_sort });
export const set_add_names = (wb: Workbench, add_names_text: string): void => wb.store.write(tenant_view_part, { add_names_text });
export const set_add_inactive = (wb: Workbench, add_inactive: boolean): void => wb.store.write(tenant_view_part, { add_inactive });

/** Selects or unselects tenants (one row, or every row shown). */
export function select_tenants(wb: Workbench, names: readonly string[], selected: boolean): void {
  wb.store.write(tenant_view_part, (s) => {
    const next = new Set(s.selected_tenants);
    for (const name of names) {
      if (selected) next.add(name);
      else next.delete(name);
    }
    return { selected_tenants: next };
  });
}

/** The counts of `targets` (active tenants of `name`) in one Aggregate request; null for one that failed. */
async function count_batch(db: RunContext, name: string, targets: readonly string[]): Promise<(number | null)[]> {
  const query = counts_query(targets.map((tenant) => ({ collection: name, tenant })));
  const reply = await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query } }, read_graphql);
  return read_counts(reply, targets.map((_, n) => count_alias(n)));
}

/** The counts of all `targets`, a hundred per request. */
async function count_all(db: RunContext, name: string, targets: readonly string[]): Promise<(number | null)[]> {
  const counts: (number | null)[] = [];
  for (const batch of request_batches(targets)) counts.push(...(await count_batch(db, name, batch)));
  return counts;
}

// Tenants whose count is being asked, per workbench: rows scrolled past again are not asked twice.
const asking = new WeakMap<Workbench, Set<string>>();
let count_runs = 0;

/** Asks the counts of the active tenants among the rows in view that have none yet. */
export function count_tenants(wb: Workbench, rows: readonly TenantEntry[]): void {
  const name = collection(wb);
  let pending = asking.get(wb);
  if (!pending) asking.set(wb, (pending = new Set()));
  const known = view(wb).tenant_counts;
  const targets = rows.filter((t) => t.active && !(t.name in known) && !pending.has(`${name}/${t.name}`)).map((t) => t.name);
  if (name === '' || targets.length === 0) return;
  const keys = targets.map((t) => `${name}/${t}`);
  for (const key of keys) pending.add(key);
  void run_request(wb, {
    part: tenant_view_part,
    // Each batch of rows has a channel of its own: a scroll does not drop the counts asked before it.
    channel: `count/${++count_runs}`,
    failed: () => undefined,
    work: (db) => count_batch(db, name, targets).catch((failure: unknown) => {
      if (is_abort(failure)) throw failure;
      return targets.map(() => null);
    }),
    apply: (counts) => {
      if (collection(wb) !== name) return;
      const found: Record<string, number | null> = {};
      targets.forEach((t, i) => (found[t] = counts[i] ?? null));
      wb.store.write(tenant_view_part, (s) => ({ tenant_counts: { ...s.tenant_counts, ...found } }));
    },
    settled: () => {
      for (const key of keys) pending.delete(key);
    },
  });
}

/** Forgets the counts after the tenants changed and reads the list again; a tenant gone is selected no more. */
async function refresh(wb: Workbench, name: string): Promise<void> {
  asking.get(wb)?.clear();
  wb.store.write(tenant_view_part, { tenant_counts: {} });
  await load_tenants(wb, name);
  const listed = new Set(tenants(wb).tenant_list.map((t) => t.name));
  wb.store.write(tenant_view_part, (s) => ({ selected_tenants: new Set([...s.selected_tenants].filter((t) => listed.has(t))) }));
}

/** Asks for the confirmation of `action` on `names`; a deletion first counts the objects that would go with them. */
export function ask_action(wb: Workbench, action: TenantAction, names: readonly string[]): void {
  if (names.length === 0) return;
  const name = collection(wb);
  const active = new Set(tenants(wb).tenant_list.filter((t) => t.active).map((t) => t.name));
  const counted = names.filter((t) => active.has(t));
  const deleting = action === 'delete';
  wb.store.write(tenant_view_part, {
    pending_action: { action, names, objects: null, uncounted: deleting ? names.length - counted.length : 0, counting: deleting && counted.length > 0 },
    action_error: '',
    action_notice: '',
  });
  if (!deleting) return;
  if (counted.length === 0) {
    wb.store.write(tenant_view_part, (s) => ({ pending_action: s.pending_action && { ...s.pending_action, objects: 0 } }));
    return;
  }
  void run_request(wb, {
    part: tenant_view_part,
    channel: 'confirm',
    failed: () => wb.store.write(tenant_view_part, (s) => ({ pending_action: s.pending_action && { ...s.pending_action, counting: false } })),
    work: (db) => count_all(db, name, counted),
    apply: (counts) =>
      wb.store.write(tenant_view_part, (s) => {
        if (s.pending_action?.names !== names) return {};
        const failed = counts.some((c) => c === null);
        const objects = failed ? null : counts.reduce<number>((sum, c) => sum + (c ?? 0), 0);
        return { pending_action: { ...s.pending_action, objects, counting: false } };
      }),
  });
}

export const cancel_action = (wb: Workbench): void => wb.store.write(tenant_view_part, { pending_action: null });

const DONE: Readonly<Record<TenantAction, [string, string]>> = {
  activate: ['Activating', 'Activated'],
  deactivate: ['Deactivating', 'Deactivated'],
  offload: ['Offloading', 'Offloaded'],
  delete: ['Deleting', 'Deleted'],
};

const delay = (ms: number, signal: AbortSignal): Promise<void> =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(Object.assign(new Error('aborted'), { name: 'AbortError' }));
    });
  });

/** Waits until none of `names` is between two states, reading the tenant list every POLL_MS and saying how many are still moving. */
async function await_settled(wb: Workbench, db: RunContext, name: string, names: ReadonlySet<string>): Promise<void> {
  for (;;) {
    const list = await db.json({ path: tenants_path(name) }, read_tenants);
    if (settled(list, names) || !db.run.current()) return;
    const moving = list.filter((t) => names.has(t.name) && in_transition(t.status)).length;
    wb.store.write(tenant_view_part, { action_progress: `Waiting for ${tenant_count_text(moving)} to finish moving to or from cold storage…` });
    await delay(POLL_MS, db.run.signal);
  }
}

/** Runs the confirmed action: a hundred tenants per request, the progress shown, then the list read again. */
export async function run_action(wb: Workbench): Promise<void> {
  const pending = view(wb).pending_action;
  const name = collection(wb);
  if (!pending || name === '') return;
  const { action, names } = pending;
  const [doing, done] = DONE[action];
  let finished = 0;
  await run_request(wb, {
    part: tenant_view_part,
    busy: 'action_busy',
    error: 'action_error',
    failure: `${doing} tenants failed`,
    start: { pending_action: null, action_notice: '', action_progress: `${doing} ${tenant_count_text(names.length)}…` },
    async work(db) {
      const batches = action === 'delete' ? request_batches(names) : status_bodies(names, action);
      for (const body of batches) {
        await db.call({ method: action === 'delete' ? 'DELETE' : 'PUT', path: tenants_path(name), body });
        finished += body.length;
        wb.store.write(tenant_view_part, { action_progress: `${doing} tenants: ${finished.toLocaleString('en-US')} of ${names.length.toLocaleString('en-US')} done…` });
        if (!db.run.current()) return;
      }
      if (action !== 'delete') await await_settled(wb, db, name, new Set(names));
    },
    apply: () => wb.store.write(tenant_view_part, { action_notice: `${done} ${tenant_count_text(names.length)}.` }),
    failed: (message) =>
      wb.store.write(tenant_view_part, {
        action_error: finished > 0 ? `${done} ${finished} of ${tenant_count_text(names.length)}, then: ${message}` : message,
      }),
  });
  wb.store.write(tenant_view_part, { action_progress: '' });
  await refresh(wb, name);
}

/** Adds the tenants the names text lists (active, or inactive when asked), a hundred per request. */
export async function add_tenants(wb: Workbench): Promise<void> {
  const name = collection(wb);
  const { add_names_text, add_inactive } = view(wb);
  const names = parse_tenant_names(add_names_text);
  if (name === '' || names.length === 0) return;
  let finished = 0;
  await run_request(wb, {
    part: tenant_view_part,
    busy: 'action_busy',
    error: 'action_error',
    failure: 'Adding tenants failed',
    start: { action_notice: '', pending_action: null, action_progress: `Adding ${tenant_count_text(names.length)}…` },
    async work(db) {
      for (const batch of request_batches(names)) {
        const body = batch.map((tenant) => (add_inactive ? { name: tenant, activityStatus: 'INACTIVE' } : { name: tenant }));
        await db.call({ method: 'POST', path: tenants_path(name), body });
        finished += batch.length;
        wb.store.write(tenant_view_part, { action_progress: `Adding tenants: ${finished.toLocaleString('en-US')} of ${names.length.toLocaleString('en-US')} done…` });
        if (!db.run.current()) return;
      }
    },
    apply: () => wb.store.write(tenant_view_part, { add_names_text: '', action_notice: `Added ${tenant_count_text(names.length)}.` }),
    failed: (message) =>
      wb.store.write(tenant_view_part, { action_error: finished > 0 ? `Added ${finished} of ${tenant_count_text(names.length)}, then: ${message}` : message }),
  });
  wb.store.write(tenant_view_part, { action_progress: '' });
  await refresh(wb, name);
}

/** The chooser's "Activate": activates an inactive tenant, waits until it is active, and chooses it; whether it did. */
export async function activate_and_choose(wb: Workbench, tenant: string): Promise<boolean> {
  const name = collection(wb);
  if (name === '' || tenant === '') return false;
  let activated = false;
  await run_request(wb, {
    part: tenants_part,
    channel: 'activate',
    busy: 'tenants_loading',
    error: 'tenants_error',
    failure: 'Activating the tenant failed',
    async work(db) {
      await db.call({ method: 'PUT', path: tenants_path(name), body: status_bodies([tenant], 'activate')[0] });
      await await_settled(wb, db, name, new Set([tenant]));
    },
    apply: () => (activated = true),
  });
  if (!activated) return false;
  await load_tenants(wb, name);
  choose_tenant(wb, tenant);
  return tenants(wb).chosen_tenant === tenant;
}
