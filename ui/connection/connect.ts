// The connect flow: check the settings, load the schema, choose the collection to open, and bind the
// connection that every later database call uses.

import { call_database_json } from '../database/client.ts';
import { bind_connection, type Connection } from '../database/connection.ts';
import { read_schema } from '../database/replies.ts';
import { end_run, is_abort, start_run } from '../database/runs.ts';
import { request_host_access } from '../frame/host.ts';
import { collection_name, collections } from '../state/derived.ts';
import { collection_views_reset, stays_current } from '../state/navigation.ts';
import type { ConnectionType, WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { cloud_console_host, cloud_domain, cloud_example_url } from './cloud.ts';
import { base_url, host_name, type ConnectionSettings } from './endpoint.ts';
import { load_server_details } from './server_details.ts';

const NETWORK_PHRASES = ['failed to fetch', 'load failed', 'networkerror'];
const CHANNEL = 'connect';

/** The web view's words for a request that got no reply. */
export function is_network_failure(message: string): boolean {
  const lower = message.toLowerCase();
  return NETWORK_PHRASES.some((phrase) => lower.includes(phrase));
}

/** The example address's placeholders, left in: `<cluster-id>`, `<region>`, or a host label that is exactly one of the words. */
export function is_example_host(typed: string): boolean {
  if (typed.includes('<cluster-id>') || typed.includes('<region>')) return true;
  return host_name(base_url(typed)).split('.').some((label) => label === 'cluster-id' || label === 'region');
}

/** The checks of a cluster connection; the message of the first that fails, or none. */
export function cluster_check(settings: ConnectionSettings): string | null {
  if (settings.api_key.trim() === '') return 'API key is required for Cluster connection type.';
  const typed = settings.endpoint_text.trim().toLowerCase();
  if (typed.endsWith('.gc')) return `Cluster endpoint looks incomplete. Did you mean ...gcp.${cloud_domain}?`;
  if (is_example_host(typed)) {
    return 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.';
  }
  const host = host_name(base_url(settings.endpoint_text));
  if (host === cloud_console_host) return `Use your cluster REST endpoint host, not ${cloud_console_host}.`;
  const valid =
    /^(\d{1,3}\.){3}\d{1,3}$/.test(host) || host === 'localhost' || host === '127.0.0.1' || host.endsWith(`.${cloud_domain}`) || host.includes('.');
  if (!valid) return 'Cluster host must be a valid hostname, IP address, or Weaviate Cloud endpoint.';
  return null;
}

/** The line shown under the form for a failed connect. */
export function describe_error(failure: unknown, connection_type: ConnectionType): string {
  const message = failure_message(failure, 'Unable to connect to Weaviate');
  if (connection_type === 'cluster' && message.includes('Weaviate returned 404')) {
    return `Weaviate returned 404 Not Found. This usually means the cluster endpoint is incorrect. Use your cluster REST host (example: ${cloud_example_url}), not the console URL.`;
  }
  if (is_network_failure(message)) {
    if (connection_type === 'local') return 'Failed to fetch. Check local endpoint and whether Weaviate is running.';
    if (is_native_shell()) return 'Network request failed from desktop app. Verify cluster URL/API key and internet connectivity.';
    return 'Failed to fetch. This is usually a CORS restriction from the cluster origin policy. Endpoint/key may be valid, but browser requests are blocked.';
  }
  return message;
}

type DatabaseSettings = Pick<ConnectionSettings, 'endpoint_text' | 'connection_type' | 'api_key'> & { ca_file: string };

const form_settings = (state: WorkbenchState): DatabaseSettings => ({
  endpoint_text: state.endpoint_text,
  connection_type: state.connection_type,
  api_key: state.api_key,
  ca_file: state.ca_file,
});

/** Connects to the database the form names: the Connect button. */
export function connect(wb: Workbench): Promise<void> {
  return connect_with(wb, form_settings(wb.store.get()));
}

/**
 * Loads the schema of the connected database again: the refresh button, and the reload after a collection
 * was deleted or created. Settings typed into the form meanwhile are not applied; Connect applies them.
 */
export function reload_schema(wb: Workbench): Promise<void> {
  const connection = wb.store.get().connection;
  return connect_with(wb, connection ? connection_settings(connection) : form_settings(wb.store.get()));
}

const connection_settings = (connection: Connection): DatabaseSettings => ({
  endpoint_text: connection.base_url,
  connection_type: connection.connection_type,
  api_key: connection.api_key,
  ca_file: connection.ca_file,
});

/** Ends a connect in flight: the form is free again and nothing of the attempt is applied. */
export function cancel_connect(wb: Workbench): void {
  end_run(wb, CHANNEL);
  wb.store.update({ connecting: false });
}

async function connect_with(wb: Workbench, settings: DatabaseSettings): Promise<void> {
  // The settings as they are now are used throughout, also if the form changes meanwhile.
  const start = wb.store.get();
  const choice = start.open_collection_choice.trim().toLowerCase();
  const previous = start.selected_collection_name;
  const run = start_run(wb, CHANNEL, { any_connection: true });

  wb.store.update({ connecting: true, connection_error: '' });
  try {
    if (settings.connection_type === 'cluster') {
      const problem = cluster_check({ ...settings, provider_api_key: '', provider_base_url: '' });
      if (problem) throw new Error(problem);
    }
    const connection = bind_connection(settings);
    // Only an extension page waits here for the browser's question; elsewhere the request starts at once.
    const asking = request_host_access(connection.base_url);
    if (asking) await asking;
    const document = await call_database_json(wb, connection, { path: '/v1/schema', signal: run.signal }, read_schema);
    if (!run.current()) return;
    const list = collections({ loaded_schema: document });
    const chosen =
      (choice !== '' ? list.find((c) => collection_name(c).toLowerCase() === choice) : undefined) ??
      list.find((c) => collection_name(c) === previous) ??
      list[0];
    wb.store.update((now) => ({
      loaded_schema: document,
      connection,
      server_info: null,
      server_info_error: '',
      object_counts: null,
      selected_collection_name: chosen ? collection_name(chosen) : '',
      current_view: 'overview',
      ...(chosen ? collection_views_reset(wb, chosen, now, stays_current(now, chosen, connection.base_url)) : {}),
    }));
    load_server_details(wb, connection, document);
  } catch (failure) {
    if (is_abort(failure) || !run.current()) return;
    wb.store.update({
      loaded_schema: null,
      connection: null,
      server_info: null,
      server_info_error: '',
      object_counts: null,
      selected_collection_name: '',
      connection_error: describe_error(failure, settings.connection_type),
    });
  } finally {
    if (run.latest()) wb.store.update({ connecting: false });
  }
}
