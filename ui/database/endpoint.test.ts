import { describe, expect, it } from 'vitest';
import { base_url, host_name, request_headers, type ConnectionSettings } from './endpoint.ts';

describe('base_url and host_name', () => {
  it.each([
    ['', 'http://localhost:8083', 'localhost'],
    ['   ', 'http://localhost:8083', 'localhost'],
    ['localhost:8080', 'http://localhost:8080', 'localhost'],
    ['127.0.0.1', 'http://127.0.0.1', '127.0.0.1'],
    ['[::1]:8080', 'http://[::1]:8080', '[::1]'],
    ['LOCALHOST:8080', 'http://LOCALHOST:8080', 'localhost'],
    // The one trailing slash removed does not make a loopback host remote.
    ['localhost:8080/', 'http://localhost:8080', 'localhost'],
    ['127.0.0.1/', 'http://127.0.0.1', '127.0.0.1'],
    ['[::1]:8080/', 'http://[::1]:8080', '[::1]'],
    ['localhost:8080//', 'https://localhost:8080/', 'localhost'],
    ['localhost:8080/v1', 'https://localhost:8080', 'localhost'],
    ['localhost:', 'https://localhost:', 'localhost'],
    ['myhost:8080', 'https://myhost:8080', 'myhost'],
    ['abc.c0.europe-west3.gcp.weaviate.cloud', 'https://abc.c0.europe-west3.gcp.weaviate.cloud', 'abc.c0.europe-west3.gcp.weaviate.cloud'],
    ['HTTP://myhost/V1/GraphQL', 'HTTP://myhost', 'myhost'],
    ['http://myhost/v1/', 'http://myhost', 'myhost'],
    ['http://myhost/v1//', 'http://myhost/v1/', 'myhost'],
    ['http://myhost/v1/schema/', 'http://myhost', 'myhost'],
    ['https://MyHost.Example.com/v1/batch/objects', 'https://MyHost.Example.com', 'myhost.example.com'],
    ['http://myhost/v1/objects/v1', 'http://myhost/v1/objects', 'myhost'],
    ['http://myhost/api/v1', 'http://myhost/api', 'myhost'],
    ['  http://10.0.0.5:8080  ', 'http://10.0.0.5:8080', '10.0.0.5'],
    ['http://', 'http:/', ''],
    ['not a host', 'https://not a host', ''],
  ])('%j -> %s (%s)', (typed, base, host) => {
    expect(base_url(typed)).toBe(base);
    expect(host_name(base_url(typed))).toBe(host);
  });
});

describe('request_headers', () => {
  const settings = (over: Partial<ConnectionSettings>): ConnectionSettings => ({
    endpoint_text: '', connection_type: 'local', api_key: '', provider_api_key: '', provider_base_url: '', ...over,
  });

  it.each([
    [{}, {}],
    [{ api_key: 'k' }, {}],
    [{ connection_type: 'cluster', api_key: '  k ' }, { Authorization: 'Bearer k', 'X-Weaviate-Api-Key': 'k' }],
    [{ connection_type: 'cluster', api_key: '   ' }, {}],
    [{ provider_api_key: ' sk-1 ' }, { 'X-OpenAI-Api-Key': 'sk-1' }],
    [{ provider_base_url: ' https://proxy/v1/ ' }, { 'X-OpenAI-Baseurl': 'https://proxy/v1' }],
    [{ provider_base_url: 'https://proxy//' }, { 'X-OpenAI-Baseurl': 'https://proxy/' }],
  ] as [Partial<ConnectionSettings>, Record<string, string>][])('%j', (over, expected) => {
    expect(request_headers(settings(over))).toEqual(expected);
  });

  it('orders the headers: database key first, then the provider', () => {
    const all = request_headers(settings({ connection_type: 'cluster', api_key: 'k', provider_api_key: 'p', provider_base_url: 'u' }));
    expect(Object.keys(all)).toEqual(['Authorization', 'X-Weaviate-Api-Key', 'X-OpenAI-Api-Key', 'X-OpenAI-Baseurl']);
  });
});
