// The database a successful connect chose. Every later database call of every view goes there, with
// the credentials of that connect, until the next connect; only the provider headers follow the form.

import { base_url, host_name, request_headers, type ConnectionSettings, type ConnectionType, type ProviderSettings } from './endpoint.ts';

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

export type DatabaseSettings = Pick<ConnectionSettings, 'endpoint_text' | 'connection_type' | 'api_key'> & { ca_file?: string };

export function bind_connection(settings: DatabaseSettings): Connection {
  const base = base_url(settings.endpoint_text);
  return {
    base_url: base,
    host_name: host_name(base),
    connection_type: settings.connection_type,
    api_key: settings.connection_type === 'cluster' ? settings.api_key.trim() : '',
    ca_file: settings.ca_file?.trim() ?? '',
  };
}

/** Whether typed settings name the connected database (always true before any connect). */
export function same_database(connection: Connection | null, settings: DatabaseSettings): boolean {
  if (!connection) return true;
  const typed = bind_connection(settings);
  return typed.base_url === connection.base_url && typed.connection_type === connection.connection_type && typed.api_key === connection.api_key && typed.ca_file === connection.ca_file;
}

/** The headers of a call to the connected database: its credentials, and the provider headers as the form holds them now. */
export function connection_headers(connection: Connection, provider: ProviderSettings): Record<string, string> {
  return request_headers({
    endpoint_text: connection.base_url,
    connection_type: connection.connection_type,
    api_key: connection.api_key,
    provider_api_key: provider.provider_api_key,
    provider_base_url: provider.provider_base_url,
  });
}
