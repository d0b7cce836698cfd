import { afterEach, describe, expect, it } from 'vitest';
import { collections } from '../state/derived.ts';
import { create_store } from '../state/store.ts';
import { initial_state, type WorkbenchState } from '../state/state.ts';
import type { HttpFetch, Workbench } from '../state/workbench.ts';
import { cluster_check, connect, describe_error, is_network_failure } from './connect.ts';
import type { ConnectionSettings } from './endpoint.ts';
import { reply } from '../transport/fake_reply.ts';

const cluster = (endpoint_text: string, api_key = 'key'): ConnectionSettings => ({
  endpoint_text, connection_type: 'cluster', api_key, provider_api_key: '', provider_base_url: '',
});

describe('cluster_check', () => {
  it.each([
    ['abc.c0.europe-west3.gcp.weaviate.cloud', '', 'API key is required for Cluster connection type.'],
    ['abc.c0.europe-west3.gcp.weaviate.cloud', '   ', 'API key is required for Cluster connection type.'],
    ['myhost', '', 'API key is required for Cluster connection type.'],
    ['abc.c0.europe-west3.GC', 'k', 'Cluster endpoint looks incomplete. Did you mean ...gcp.weaviate.cloud?'],
    ['https://<cluster-id>.c0.<region>.gcp.weaviate.cloud', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['https://prod.us-region1.example.com', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['https://console.weaviate.cloud/dashboard', 'k', 'Use your cluster REST endpoint host, not console.weaviate.cloud.'],
    ['myhost', 'k', 'Cluster host must be a valid hostname, IP address, or Weaviate Cloud endpoint.'],
    ['https://[::1]:8080', 'k', 'Cluster host must be a valid hostname, IP address, or Weaviate Cloud endpoint.'],
    ['http://', 'k', 'Cluster host must be a valid hostname, IP address, or Weaviate Cloud endpoint.'],
    ['localhost:8080', 'k', null],
    ['10.1.2.3', 'k', null],
    ['abc.c0.europe-west3.gcp.weaviate.cloud', 'k', null],
    ['db.example.org', 'k', null],
  ])('%j with key %j', (endpoint, key, message) => {
    expect(cluster_check(cluster(endpoint, key))).toBe(message);
  });
});

describe('describe_error and is_network_failure', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it.each([
    ['TypeError: Failed to fetch', true],
    ['load failed', true],
    ['NetworkError when attempting to fetch resource.', true],
    ['Weaviate returned 500 Internal Server Error', false],
    ['', false],
  ])('is_network_failure(%j) = %s', (message, expected) => {
    expect(is_network_failure(message)).toBe(expected);
  });

  const cases: [unknown, 'local' | 'cluster', boolean, string][] = [
    [new Error('Weaviate returned 404 Not Found'), 'cluster', false,
      'Weaviate returned 404 Not Found. This usually means the cluster endpoint is incorrect. Use your cluster REST host (example: https://<cluster-id>.c0.<region>.gcp.weaviate.cloud), not the console URL.'],
    [new Error('Weaviate returned 404 Not Found'), 'local', false, 'Weaviate returned 404 Not Found'],
    [new TypeError('Failed to fetch'), 'local', false, 'Failed to fetch. Check local endpoint and whether Weaviate is running.'],
    [new TypeError('Failed to fetch'), 'local', true, 'Failed to fetch. Check local endpoint and whether Weaviate is running.'],
    [new TypeError('Load failed'), 'cluster', false,
      'Failed to fetch. This is usually a CORS restriction from the cluster origin policy. Endpoint/key may be valid, but browser requests are blocked.'],
    [new TypeError('Load failed'), 'cluster', true, 'Network request failed from desktop app. Verify cluster URL/API key and internet connectivity.'],
    ['Command native_http_fetch not found', 'cluster', true, 'Command native_http_fetch not found'],
    [new Error('error sending request for url (https://x.example/v1/schema)'), 'cluster', true, 'error sending request for url (https://x.example/v1/schema)'],
    [new Error(''), 'local', false, 'Unable to connect to Weaviate'],
    [{ odd: true }, 'cluster', false, 'Unable to connect to Weaviate'],
  ];
  it.each(cases)('%s in %s mode (desktop shell: %s)', (failure, mode, native, expected) => {
    if (native) (globalThis as { window?: unknown }).window = { __KESTRIN_IPC__: { invoke: async () => null } };
    expect(describe_error(failure, mode)).toBe(expected);
  });
});


function workbench(over: Partial<WorkbenchState>, fetch: HttpFetch): Workbench {
  return { store: create_store({ ...initial_state(), ...over }), fetch };
}

const SCHEMA = JSON.stringify({ classes: [{ class: 'Article', properties: [{}, {}] }, { class: 'Movie' }, { class: 'article2' }] });

describe('connect', () => {
  it('loads the schema from the normalised endpoint with the request headers', async () => {
    const calls: unknown[] = [];
    const wb = workbench({ endpoint_text: 'localhost:9000/v1/', provider_api_key: 'sk-1', api_key: 'unused' }, async (target, options) => {
      calls.push([target, options]);
      return reply(200, SCHEMA);
    });
    await connect(wb);
    expect(calls).toEqual([['https://localhost:9000/v1/schema', { headers: { 'X-OpenAI-Api-Key': 'sk-1' } }]]);
    const s = wb.store.get();
    expect([s.selected_collection_name, s.current_view, s.connecting, s.connection_error]).toEqual(['Article', 'overview', false, '']);
  });

  it.each([
    // open_collection_choice, previous selection, chosen
    ['MOVIE', 'Article', 'Movie'],
    ['  movie ', '', 'Movie'],
    ['nothing', 'article2', 'article2'],
    ['', 'Gone', 'Article'],
    ['', 'movie', 'Article'],
  ])('chooser %j and previous %j open %s', async (choice, previous, chosen) => {
    const wb = workbench({ open_collection_choice: choice, selected_collection_name: previous, current_view: 'graphql' }, async () => reply(200, SCHEMA));
    await connect(wb);
    expect(wb.store.get().selected_collection_name).toBe(chosen);
    expect(wb.store.get().current_view).toBe('overview');
    expect(wb.store.get().open_collection_choice).toBe(choice);
  });

  it.each([
    ['{}', 0],
    ['{"classes":null}', 0],
    ['null', 0],
    ['[1,2]', 0],
    ['{"classes":"nope"}', 0],
    ['{"classes":[null,{"properties":"x"},{"class":"A"}]}', 2],
  ])('connects to the odd schema %s and shows what it can', async (body, count) => {
    const wb = workbench({}, async () => reply(200, body));
    await connect(wb);
    const s = wb.store.get();
    expect(s.loaded_schema).not.toBeNull();
    expect(s.connection_error).toBe('');
    expect(collections(s)).toHaveLength(count);
  });

  it.each([
    [async () => reply(503, '', 'Service Unavailable'), 'local', 'Weaviate returned 503 Service Unavailable'],
    [async () => reply(502, ''), 'local', 'Weaviate returned 502 '],
    [async () => reply(404, '', 'Not Found'), 'cluster', 'Weaviate returned 404 Not Found. This usually means'],
    [async () => reply(200, '<html>'), 'local', 'Unexpected token'],
    [async () => { throw new TypeError('Failed to fetch'); }, 'local', 'Failed to fetch. Check local endpoint'],
  ] as [HttpFetch, 'local' | 'cluster', string][])('a failure drops the schema and selection and keeps the view (%#)', async (fetch, mode, message) => {
    const wb = workbench({ connection_type: mode, api_key: 'k', endpoint_text: 'db.example.org' }, async () => reply(200, SCHEMA));
    await connect(wb);
    wb.store.update({ current_view: 'raw', endpoint_text: 'db.example.org' });
    wb.fetch = fetch;
    await connect(wb);
    const s = wb.store.get();
    expect([s.loaded_schema, s.selected_collection_name, s.current_view, s.connecting]).toEqual([null, '', 'raw', false]);
    expect(s.connection_error.startsWith(message)).toBe(true);
  });

  it('fails a cluster check without sending anything, and clears the error on the next connect', async () => {
    let sent = 0;
    const wb = workbench({ connection_type: 'cluster', endpoint_text: 'db.example.org' }, async () => (sent++, reply(200, SCHEMA)));
    await connect(wb);
    expect([sent, wb.store.get().connection_error]).toEqual([0, 'API key is required for Cluster connection type.']);
    const seen: string[] = [];
    wb.store.subscribe((s) => seen.push(s.connection_error));
    wb.store.update({ api_key: 'k' });
    await connect(wb);
    expect(sent).toBe(1);
    expect(seen).toContain('');
    expect(wb.store.get().connection_error).toBe('');
  });

  it('uses the settings of its start even when the form changes while it runs', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const wb = workbench({}, async () => {
      await gate;
      return reply(404, '', 'Not Found');
    });
    const running = connect(wb);
    expect(wb.store.get().connecting).toBe(true);
    wb.store.update({ connection_type: 'cluster' });
    release();
    await running;
    // Worded for local mode, the mode at the start.
    expect(wb.store.get().connection_error).toBe('Weaviate returned 404 Not Found');
  });
});
