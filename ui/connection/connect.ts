// The connect flow: check the settings, load the schema, choose the collection to open, and bind the
// connection that every later database call uses.

import { bind_connection, type Connection, type DatabaseSettings } from '../database/connection.ts';
import { base_url, host_name, type ConnectionSettings, type ConnectionType } from '../database/endpoint.ts';
import { collection_name, schema_collections, type CollectionDefinition } from '../database/records.ts';
import { read_schema } from '../database/replies.ts';
import { request_host_access } from '../page/host.ts';
import { announce_connect, reset_collection_views, stays_current } from '../state/navigation.ts';
import { cancel_request, run_request } from '../state/requests.ts';
import { session, set_connected, type SessionState } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { cloud_console_host, cloud_domain, cloud_example_url } from './cloud.ts';
import { form_part, type FormState } from './form_state.ts';
import { load_server_info } from './server_details.ts';

const NETWORK_PHRASES = ['failed to fetch', 'load failed', 'networkerror'];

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

const form_settings = (state: FormState): DatabaseSettings & { ca_file: string } => ({
  endpoint_text: state.endpoint_text,
  connection_type: state.connection_type,
  api_key: state.api_key,
  ca_file: state.ca_file,
});

/** Connects to the database the form names: the Connect button. */
export function connect(wb: Workbench): Promise<void> {
  return connect_with(wb, form_settings(wb.store.read(form_part)));
}

/**
 * Loads the schema of the connected database again: the refresh button, and the reload after a collection
 * was deleted or created. Settings typed into the form meanwhile are not applied; Connect applies them.
 */
export function reload_schema(wb: Workbench): Promise<void> {
  const connection = session(wb).connection;
  return connect_with(wb, connection ? connection_settings(connection) : form_settings(wb.store.read(form_part)));
}

const connection_settings = (connection: Connection): DatabaseSettings => ({
  endpoint_text: connection.base_url,
  connection_type: connection.connection_type,
  api_key: connection.api_key,
  ca_file: connection.ca_file,
});

/** Ends a connect in flight: the form is free again and nothing of the attempt is applied. */
export function cancel_connect(wb: Workbench): void {
  cancel_request(wb, form_part, { busy: 'connecting' });
}

/** The collection a connect opens: the one the chooser names, else the one open before, else the first. */
function chosen_collection(start: SessionState, list: CollectionDefinition[]): CollectionDefinition | undefined {
  const { open_collection_choice, selected_collection_name: previous } = start;
  const choice = open_collection_choice.trim().toLowerCase();
  return (
    (choice !== '' ? list.find((c) => collection_name(c).toLowerCase() === choice) : undefined) ??
    list.find((c) => collection_name(c) === previous) ??
    list[0]
  );
}

function connect_with(wb: Workbench, settings: DatabaseSettings): Promise<void> {
  // The settings as they are now are used throughout, also if the form changes meanwhile.
  const connection = bind_connection(settings);
  const start = session(wb);
  return run_request(wb, {
    part: form_part,
    busy: 'connecting',
    error: 'connection_error',
    connection,
    any_connection: true,
    async work(db) {
      if (settings.connection_type === 'cluster') {
        const problem = cluster_check({ ...settings, provider_api_key: '', provider_base_url: '' });
        if (problem) throw new Error(problem);
      }
      // Only an extension page waits here for the browser's question; elsewhere the request starts at once.
      const asking = request_host_access(connection.base_url);
      if (asking) await asking;
      return db.json({ path: '/v1/schema' }, read_schema);
    },
    apply(document) {
      const chosen = chosen_collection(start, schema_collections(document));
      const stays = chosen !== undefined && stays_current(wb, chosen, connection.base_url);
      set_connected(wb, { loaded_schema: document, connection, selected_collection_name: chosen ? collection_name(chosen) : '' });
      if (chosen) reset_collection_views(wb, chosen, stays);
      void load_server_info(wb, true);
      announce_connect(wb, { connection, document });
    },
    failed(_, failure) {
      // Nothing is connected now, and the form says why.
      set_connected(wb, null);
      wb.store.write(form_part, { connection_error: describe_error(failure, settings.connection_type) });
      void load_server_info(wb, false);
      announce_connect(wb, null);
    },
  });
}
