// The database a successful connect chose. Every later database call of every view goes there, with
// the credentials of that connect, until the next connect; only the provider headers follow the form.

import { base_url, host_name, request_headers, type ConnectionSettings } from '../connection/endpoint.ts';
import type { ConnectionType, WorkbenchState } from '../state/state.ts';

export interface Connection {
  readonly base_url: string;
  /** The lower-cased host of `base_url`, as the breadcrumb and the deletion dialog name it. */
  readonly host_name: string;
  readonly connection_type: ConnectionType;
  /** The trimmed database API key; sent only in cluster mode. */
  readonly api_key: string;
  /** The trimmed path of a CA file to trust (desktop program only); empty for none. */
  readonly ca_file: string;
}

export function bind_connection(settings: Pick<ConnectionSettings, 'endpoint_text' | 'connection_type' | 'api_key'> & { ca_file?: string }): Connection {
  const base = base_url(settings.endpoint_text);
  return {
    base_url: base,
    host_name: host_name(base),
    connection_type: settings.connection_type,
    api_key: settings.connection_type === 'cluster' ? settings.api_key.trim() : '',
    ca_file: settings.ca_file?.trim() ?? '',
  };
}

/** Whether the form's database settings are the connected ones (always true before any connect). */
export function form_applied(state: Pick<WorkbenchState, 'connection' | 'endpoint_text' | 'connection_type' | 'api_key' | 'ca_file'>): boolean {
  const connected = state.connection;
  if (!connected) return true;
  const typed = bind_connection(state);
  return typed.base_url === connected.base_url && typed.connection_type === connected.connection_type && typed.api_key === connected.api_key && typed.ca_file === connected.ca_file;
}

/** The headers of a call to the connected database: its credentials, and the provider headers as the form holds them now. */
export function connection_headers(
  connection: Connection,
  provider: Pick<WorkbenchState, 'provider_api_key' | 'provider_base_url'>,
): Record<string, string> {
  return request_headers({
    endpoint_text: connection.base_url,
    connection_type: connection.connection_type,
    api_key: connection.api_key,
    provider_api_key: provider.provider_api_key,
    provider_base_url: provider.provider_base_url,
  });
}
