// The connection form's model: the only writer of the form's fields.

import { same_database } from '../database/connection.ts';
import { DEFAULT_ENDPOINT } from '../database/endpoint.ts';
import type { SessionState } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { cloud_domain } from './cloud.ts';
import { form_part, type FormState } from './form_state.ts';

export type FormField = 'endpoint_text' | 'api_key' | 'provider_api_key' | 'provider_base_url' | 'ca_file';

export function edit_form_field(wb: Workbench, field: FormField, value: string): void {
  wb.store.write(form_part, { [field]: value });
}

/** Local puts the default endpoint back when the box is empty or holds a managed-cloud address. */
export function choose_local(wb: Workbench): void {
  const endpoint = wb.store.read(form_part).endpoint_text;
  const reset = endpoint.trim() === '' || endpoint.includes(cloud_domain);
  wb.store.write(form_part, { connection_type: 'local', ...(reset ? { endpoint_text: DEFAULT_ENDPOINT } : {}) });
}

export function choose_cluster(wb: Workbench): void {
  wb.store.write(form_part, { connection_type: 'cluster' });
}

export function toggle_shown(wb: Workbench, flag: 'show_api_key' | 'show_provider_key'): void {
  wb.store.write(form_part, (state) => ({ [flag]: !state[flag] }));
}

/** Whether the form's database settings are the connected ones (always true before any connect). */
export function form_applied(state: Pick<SessionState, 'connection'> & Pick<FormState, 'endpoint_text' | 'connection_type' | 'api_key' | 'ca_file'>): boolean {
  return same_database(state.connection, state);
}
