// The connect flow: check the settings, load the schema, choose the collection to open.

import { collection_name, collections } from '../state/derived.ts';
import { collection_views_reset } from '../state/navigation.ts';
import type { ConnectionType, SchemaDocument } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { read_json } from '../state/json.ts';
import { failure_message, status_message } from '../transport/failure.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { cloud_console_host, cloud_domain, cloud_example_url } from './cloud.ts';
import { base_url, host_name, request_headers, type ConnectionSettings } from './endpoint.ts';

const NETWORK_PHRASES = ['failed to fetch', 'load failed', 'networkerror'];

/** The web view's words for a request that got no reply. */
export function is_network_failure(message: string): boolean {
  const lower = message.toLowerCase();
  return NETWORK_PHRASES.some((phrase) => lower.includes(phrase));
}

/** The checks of a cluster connection; the message of the first that fails, or none. */
export function cluster_check(settings: ConnectionSettings): string | null {
  if (settings.api_key.trim() === '') return 'API key is required for Cluster connection type.';
  const typed = settings.endpoint_text.trim().toLowerCase();
  if (typed.endsWith('.gc')) return `Cluster endpoint looks incomplete. Did you mean ...gcp.${cloud_domain}?`;
  if (['cluster-id', 'region'].some((word) => typed.includes(word))) {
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

export async function connect(wb: Workbench): Promise<void> {
  // The settings as they are now are used throughout, also if the form changes meanwhile.
  const start = wb.store.get();
  const settings: ConnectionSettings = {
    endpoint_text: start.endpoint_text,
    connection_type: start.connection_type,
    api_key: start.api_key,
    provider_api_key: start.provider_api_key,
    provider_base_url: start.provider_base_url,
  };
  const choice = start.open_collection_choice.trim().toLowerCase();
  const previous = start.selected_collection_name;

  wb.store.update({ connecting: true, connection_error: '' });
  try {
    if (settings.connection_type === 'cluster') {
      const problem = cluster_check(settings);
      if (problem) throw new Error(problem);
    }
    const reply = await wb.fetch(`${base_url(settings.endpoint_text)}/v1/schema`, { headers: request_headers(settings) });
    if (!reply.ok) throw new Error(status_message(reply));
    // A JSON null is read as a document without collections.
    const document = (read_json(await reply.text()) ?? {}) as SchemaDocument;
    const list = collections({ loaded_schema: document });
    const chosen =
      (choice !== '' ? list.find((c) => collection_name(c).toLowerCase() === choice) : undefined) ??
      list.find((c) => collection_name(c) === previous) ??
      list[0];
    wb.store.update((now) => ({
      loaded_schema: document,
      selected_collection_name: chosen ? collection_name(chosen) : '',
      current_view: 'overview',
      ...(chosen ? collection_views_reset(chosen, now.insert_mode) : {}),
    }));
  } catch (failure) {
    wb.store.update({
      loaded_schema: null,
      selected_collection_name: '',
      connection_error: describe_error(failure, settings.connection_type),
    });
  } finally {
    wb.store.update({ connecting: false });
  }
}
