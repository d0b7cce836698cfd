// The Tenants view of a multi-tenant collection: adding tenants, a table of every tenant (only the rows in
// view drawn, so that a hundred thousand scroll and filter as lightly as ten) with its status and object
// count, and the actions on the selected tenants.

import { useEffect, useState } from 'preact/hooks';
import { permit_title, use_may } from '../access/permitted.tsx';
import { server_part } from '../connection/server_details.ts';
import { session } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import {
  add_tenants,
  ask_action,
  can_offload,
  cancel_action,
  count_tenants,
  NO_OFFLOAD_MESSAGE,
  run_action,
  select_tenants,
  set_add_inactive,
  set_add_names,
  set_status_filter,
  set_tenant_filter,
  set_tenant_sort,
} from './tenant_actions.ts';
import { status_name, tenant_count_text, tenant_rows, uncounted_reason, type StatusFilter, type TenantAction, type TenantSort } from './tenant_rows.ts';
import { tenant_view_part, type PendingAction } from './tenant_view_state.ts';
import { tenants_part } from './tenants.ts';
import { BLOCK, ROW_HEIGHT, ROWS_IN_VIEW, row_at, SpacerRow, VIEW_HEIGHT } from '../widgets/row_window.tsx';
import './tenants.css';


const STATUS_FILTERS: readonly [StatusFilter, string][] = [
  ['all', 'All statuses'],
  ['ACTIVE', 'Active'],
  ['INACTIVE', 'Inactive'],
  ['OFFLOADED', 'Offloaded'],
  ['OFFLOADING', 'Offloading'],
  ['ONLOADING', 'Onloading'],
];

const SORTS: readonly [TenantSort, string][] = [
  ['name', 'Name, A to Z'],
  ['name-desc', 'Name, Z to A'],
  ['status', 'Status, then name'],
];

const ACTIONS: readonly [TenantAction, string][] = [
  ['activate', 'Activate'],
  ['deactivate', 'Deactivate'],
  ['offload', 'Offload'],
  ['delete', 'Delete'],
];

/** The question a confirmation asks. */
function confirmation_text(pending: PendingAction): string {
  const [, label] = ACTIONS.find(([action]) => action === pending.action)!;
  const what = `${label} ${tenant_count_text(pending.names.length)}?`;
  if (pending.action !== 'delete') return what;
  if (pending.counting) return `${what} Counting their objects…`;
  const objects = pending.objects === null ? 'their objects (which could not be counted)' : `${pending.objects.toLocaleString('en-US')} object${pending.objects === 1 ? '' : 's'}`;
  const uncounted = pending.uncounted > 0 ? `, and the objects of ${tenant_count_text(pending.uncounted)} that are not active and cannot be counted` : '';
  return `Delete ${tenant_count_text(pending.names.length)} with ${objects}${uncounted}? This cannot be undone.`;
}

function AddTenants({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, tenant_view_part);
  const may_add = use_may(wb)('create_tenants', { collection: session(wb).selected_collection_name });
  return (
    <form
      class="tenant-add"
      onSubmit={(e) => {
        e.preventDefault();
        void add_tenants(wb);
      }}
    >
      <label class="field-caption" for="tenant-add-names">
        Add tenants (one name per line, or separated by commas)
      </label>
      <textarea id="tenant-add-names" rows={2} value={state.add_names_text} onInput={(e) => set_add_names(wb, e.currentTarget.value)} />
      <div class="tenant-add-row">
        <label class="tenant-file">
          Read names from a file
          <input
            type="file"
            accept=".txt,.csv,text/plain,text/csv"
            onChange={async (e) => {
              const file = e.currentTarget.files?.[0];
              e.currentTarget.value = '';
              if (!file) return;
              const text = await file.text();
              set_add_names(wb, state.add_names_text.trim() === '' ? text : `${state.add_names_text}\n${text}`);
            }}
          />
        </label>
        <label>
          <input type="checkbox" checked={state.add_inactive} onChange={(e) => set_add_inactive(wb, e.currentTarget.checked)} /> Add as inactive
        </label>
        <button type="submit" disabled={state.action_busy || state.add_names_text.trim() === '' || !may_add.allowed} title={permit_title(may_add)}>
          Add tenants
        </button>
      </div>
    </form>
  );
}

export function TenantsView({ wb }: { wb: Workbench }) {
  const list_state = use_part(wb.store, tenants_part);
  const state = use_part(wb.store, tenant_view_part);
  use_part(wb.store, server_part);
  const may = use_may(wb);
  const collection = session(wb).selected_collection_name;
  const [block, set_block] = useState(0);
  const rows = tenant_rows(list_state.tenant_list, { filter: state.tenant_filter, status: state.tenant_status_filter, sort: state.tenant_sort });
  // The rows in view and a block beyond each edge (none above the first row): the first paint draws no more than it shows.
  const first = Math.min(Math.max(0, (block - 1) * BLOCK), Math.max(0, rows.length - ROWS_IN_VIEW));
  const last = Math.min(rows.length, Math.max(first + ROWS_IN_VIEW, (block + 1) * BLOCK + ROWS_IN_VIEW));
  const shown = rows.slice(first, last);
  useEffect(() => count_tenants(wb, shown), [rows, first, last, state.tenant_counts]);

  const selected = state.selected_tenants;
  const selected_names = [...selected];
  const all_selected = rows.length > 0 && selected.size >= rows.length && rows.every((t) => selected.has(t.name));
  const offload = can_offload(wb);
  const pending = state.pending_action;
  return (
    <div class="tenants-view">
      <AddTenants wb={wb} />
      <div class="tenant-toolbar">
        <input type="search" class="search-input" aria-label="Filter tenants" placeholder="Filter by name" value={state.tenant_filter} onInput={(e) => set_tenant_filter(wb, e.currentTarget.value)} />
        <select aria-label="Status" value={state.tenant_status_filter} onChange={(e) => set_status_filter(wb, e.currentTarget.value as StatusFilter)}>
          {STATUS_FILTERS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select aria-label="Sort" value={state.tenant_sort} onChange={(e) => set_tenant_sort(wb, e.currentTarget.value as TenantSort)}>
          {SORTS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <span class="tenant-summary" role="status">
          {list_state.tenants_loading && list_state.tenant_list.length === 0
            ? 'Loading tenants…'
            : `${rows.length.toLocaleString('en-US')} of ${tenant_count_text(list_state.tenant_list.length)} shown · ${selected.size.toLocaleString('en-US')} selected`}
        </span>
      </div>
      <div class="tenant-actions" role="group" aria-label="Actions on the selected tenants">
        {ACTIONS.map(([action, label]) => {
          const permit = may(action === 'delete' ? 'delete_tenants' : 'update_tenants', { collection });
          return (
            <button
              key={action}
              type="button"
              class={action === 'delete' ? 'tenant-danger' : 'secondary'}
              disabled={selected.size === 0 || state.action_busy || (action === 'offload' && !offload) || !permit.allowed}
              title={permit_title(permit, action === 'offload' && !offload ? NO_OFFLOAD_MESSAGE : undefined)}
              onClick={() => ask_action(wb, action, selected_names)}
            >
              {label}
            </button>
          );
        })}
        {!offload && <span class="help-line">{NO_OFFLOAD_MESSAGE}</span>}
      </div>
      {pending && (
        <div class="tenant-confirm" role="alertdialog" aria-label="Confirm the action">
          <p>{confirmation_text(pending)}</p>
          <button type="button" class={pending.action === 'delete' ? 'tenant-danger' : undefined} disabled={pending.counting} onClick={() => void run_action(wb)}>
            Confirm
          </button>
          <button type="button" class="secondary" onClick={() => cancel_action(wb)}>
            Cancel
          </button>
        </div>
      )}
      {state.action_progress !== '' && (
        <p class="tenant-progress" role="status">
          {state.action_progress}
        </p>
      )}
      {state.action_notice !== '' && (
        <p class="tenant-notice" role="status">
          {state.action_notice}
        </p>
      )}
      {state.action_error !== '' && (
        <p class="error-message" role="alert">
          {state.action_error}
        </p>
      )}
      {list_state.tenants_error !== '' && (
        <p class="error-message" role="alert">
          {list_state.tenants_error}
        </p>
      )}
      <div
        class="tenant-table-scroll"
        style={{ height: `${Math.min(VIEW_HEIGHT, (rows.length + 1) * ROW_HEIGHT + 2)}px` }}
        onScroll={(e) => set_block(Math.floor(row_at(e.currentTarget.scrollTop) / BLOCK))}
      >
        <table class="tenant-table" aria-label="Tenants" aria-rowcount={rows.length + 1}>
          <thead>
            <tr aria-rowindex={1}>
              <th scope="col" class="tenant-check">
                <input type="checkbox" aria-label="Select all shown" checked={all_selected} onChange={(e) => select_tenants(wb, rows.map((t) => t.name), e.currentTarget.checked)} />
              </th>
              <th scope="col">Name</th>
              <th scope="col">Status</th>
              <th scope="col">Objects</th>
            </tr>
          </thead>
          <tbody>
            <SpacerRow rows={first} />
            {shown.map((t, i) => {
              const status = status_name(t.status);
              const count = state.tenant_counts[t.name];
              return (
                <tr key={t.name} aria-rowindex={first + i + 2} class={selected.has(t.name) ? 'selected' : undefined}>
                  <td class="tenant-check">
                    <input type="checkbox" aria-label={`Select ${t.name}`} checked={selected.has(t.name)} onChange={(e) => select_tenants(wb, [t.name], e.currentTarget.checked)} />
                  </td>
                  <td>{t.name}</td>
                  <td>
                    <span class={`tenant-status status-${status.toLowerCase()}`}>{status}</span>
                  </td>
                  <td class="tenant-count">{t.active ? (count === undefined ? '…' : count === null ? 'Count failed' : count.toLocaleString('en-US')) : uncounted_reason(t.status)}</td>
                </tr>
              );
            })}
            <SpacerRow rows={rows.length - last} />
          </tbody>
        </table>
      </div>
    </div>
  );
}
