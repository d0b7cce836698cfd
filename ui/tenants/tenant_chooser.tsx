// The tenant chooser of the views of a multi-tenant collection: every tenant with its status, inactive
// ones shown but not choosable, with a short note saying why and an "Activate" for them.

import { useState } from 'preact/hooks';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { activate_and_choose } from './tenant_actions.ts';
import { INACTIVE_TENANT_NOTE, choose_tenant, multi_tenant_collection, tenants_part } from './tenants.ts';

export function TenantChooser({ wb, onChosen }: { wb: Workbench; onChosen?: () => void }) {
  const session = use_part(wb.store, session_part);
  const state = use_part(wb.store, tenants_part);
  if (!multi_tenant_collection(session)) return null;
  const inactive = state.tenant_list.filter((t) => !t.active);
  const [to_activate, set_to_activate] = useState('');
  const activating = inactive.some((t) => t.name === to_activate) ? to_activate : (inactive[0]?.name ?? '');
  return (
    <div class="tenant-chooser">
      <label class="search-control">
        <span class="field-caption">Tenant</span>
        <select
          aria-label="Tenant"
          value={state.chosen_tenant}
          disabled={state.tenants_loading}
          onChange={(e) => {
            choose_tenant(wb, e.currentTarget.value);
            onChosen?.();
          }}
        >
          <option value="">{state.tenants_loading ? 'Loading tenants…' : 'Choose a tenant'}</option>
          {state.tenant_list.map((t) => (
            <option key={t.name} value={t.name} disabled={!t.active}>
              {t.active ? t.name : `${t.name} (${t.status.toLowerCase()})`}
            </option>
          ))}
        </select>
      </label>
      {inactive.length > 0 && (
        <div class="tenant-activate">
          <p class="help-line tenant-note">{INACTIVE_TENANT_NOTE}</p>
          <select aria-label="Inactive" value={activating} disabled={state.tenants_loading} onChange={(e) => set_to_activate(e.currentTarget.value)}>
            {inactive.map((t) => (
              <option key={t.name} value={t.name}>
                {`${t.name} (${t.status.toLowerCase()})`}
              </option>
            ))}
          </select>
          <button
            type="button"
            class="secondary"
            disabled={state.tenants_loading}
            onClick={async () => {
              if (await activate_and_choose(wb, activating)) onChosen?.();
            }}
          >
            Activate
          </button>
        </div>
      )}
      {state.tenants_error !== '' && (
        <p class="error-message" role="alert">
          {state.tenants_error}
        </p>
      )}
    </div>
  );
}
