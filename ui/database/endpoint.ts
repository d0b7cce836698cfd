// The endpoint root and the header set of every database call, derived live from the form.

/** The address the form starts with, and the one an empty box stands for. */
export const DEFAULT_ENDPOINT = 'http://localhost:8083';

/** A database on this machine or the network, or a managed cluster (which needs an API key). */
export type ConnectionType = 'local' | 'cluster';

const SCHEME = /^https?:\/\//i;
const LOCAL_HOST = /^(localhost|127\.0\.0\.1|\[::1\])(?::\d+)?$/i;
const API_SUFFIX = /\/(v1|v1\/schema|v1\/objects|v1\/batch\/objects|v1\/graphql)$/i;

export function base_url(endpoint_text: string): string {
  let url = endpoint_text.trim();
  if (url === '') return DEFAULT_ENDPOINT;
  if (!SCHEME.test(url)) {
    // The one trailing slash that is removed below does not make a loopback host remote.
    const bare = url.endsWith('/') ? url.slice(0, -1) : url;
    url = (LOCAL_HOST.test(bare) ? 'http://' : 'https://') + url;
  }
  if (url.endsWith('/')) url = url.slice(0, -1);
  return url.replace(API_SUFFIX, '');
}

/** The lower-cased host (without port; brackets kept for IPv6) of the endpoint root; empty when it is not an absolute URL. */
export function host_name(base: string): string {
  try {
    return new URL(base).hostname.toLowerCase();
  } catch {
    return '';
  }
}

/** The embedding provider's key and address, sent with every call as the form holds them. */
export interface ProviderSettings {
  provider_api_key: string;
  provider_base_url: string;
}

export interface ConnectionSettings extends ProviderSettings {
  endpoint_text: string;
  connection_type: ConnectionType;
  api_key: string;
}

/** The headers of every database call, in this order. */
export function request_headers(settings: ConnectionSettings): Record<string, string> {
  const headers: Record<string, string> = {};
  const key = settings.api_key.trim();
  if (settings.connection_type === 'cluster' && key !== '') {
    headers.Authorization = `Bearer ${key}`;
    headers['X-Weaviate-Api-Key'] = key;
  }
  const provider_key = settings.provider_api_key.trim();
  if (provider_key !== '') headers['X-OpenAI-Api-Key'] = provider_key;
  const provider_base = settings.provider_base_url.trim();
  if (provider_base !== '') headers['X-OpenAI-Baseurl'] = provider_base.endsWith('/') ? provider_base.slice(0, -1) : provider_base;
  return headers;
}
