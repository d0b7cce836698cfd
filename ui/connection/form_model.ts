// The connection form's model: the only writer of the form's fields.

import { DEFAULT_ENDPOINT, type WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { cloud_domain } from './cloud.ts';

export type FormField = 'endpoint_text' | 'api_key' | 'provider_api_key' | 'provider_base_url' | 'ca_file';

export function edit_form_field(wb: Workbench, field: FormField, value: string): void {
  wb.store.update({ [field]: value } as Pick<WorkbenchState, FormField>);
}

/** Local puts the default endpoint back when the box is empty or holds a managed-cloud address. */
export function choose_local(wb: Workbench): void {
  const endpoint = wb.store.get().endpoint_text;
  const reset = endpoint.trim() === '' || endpoint.includes(cloud_domain);
  wb.store.update({ connection_type: 'local', ...(reset ? { endpoint_text: DEFAULT_ENDPOINT } : {}) });
}

export function choose_cluster(wb: Workbench): void {
  wb.store.update({ connection_type: 'cluster' });
}

export function toggle_shown(wb: Workbench, flag: 'show_api_key' | 'show_provider_key'): void {
  wb.store.update((state) => ({ [flag]: !state[flag] }));
}
