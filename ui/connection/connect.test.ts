import { afterEach, describe, expect, it, vi } from 'vitest';
import { test_workbench, state_of, set_state, watch_field } from '../test_workbench.ts';
import { collections } from '../state/derived.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import { form_applied } from './form_model.ts';
import { cancel_connect, cluster_check, connect, describe_error, is_network_failure, reload_schema } from './connect.ts';
import type { ConnectionSettings } from '../database/endpoint.ts';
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
    ['<cluster-id>.weaviate.cloud', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['abc.c0.<region>.gcp.weaviate.cloud', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['https://cluster-id.c0.region.gcp.weaviate.cloud', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['abc.c0.REGION.gcp.weaviate.cloud', 'k', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    // Real hosts that merely contain the words are accepted.
    ['https://prod.us-region1.example.com', 'k', null],
    ['my-cluster-id-7.c0.europe-west3.gcp.weaviate.cloud', 'k', null],
    ['regional.example.com/v1', 'k', null],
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
  return test_workbench(over, fetch);
}

const SCHEMA = JSON.stringify({ classes: [{ class: 'Article', properties: [{}, {}] }, { class: 'Movie' }, { class: 'article2' }] });

describe('connect', () => {
  it('loads the schema from the normalised endpoint with the request headers', async () => {
    const calls: unknown[] = [];
    const wb = workbench({ endpoint_text: 'localhost:9000/v1/', provider_api_key: 'sk-1', api_key: 'unused' }, async (target, options) => {
      const { signal, ...rest } = options ?? {};
      expect(signal).toBeInstanceOf(AbortSignal);
      calls.push([target, rest]);
      return reply(200, SCHEMA);
    });
    await connect(wb);
    // The schema request; the server's version and the counts follow it (see below).
    expect(calls.filter((call) => String((call as unknown[])[0]).endsWith('/v1/schema'))).toEqual([
      ['https://localhost:9000/v1/schema', { headers: { 'X-OpenAI-Api-Key': 'sk-1' } }],
    ]);
    expect(state_of(wb).connection).toEqual({ base_url: 'https://localhost:9000', host_name: 'localhost', connection_type: 'local', api_key: '', ca_file: '' });
    const s = state_of(wb);
    expect([s.selected_collection_name, s.current_view, s.connecting, s.connection_error]).toEqual(['Article', 'overview', false, '']);
  });

  it('then asks the version, the aliases and the counts once each, without holding up the schema; a refusal shows the server\'s words', async () => {
    const calls: string[] = [];
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const wb = workbench({ endpoint_text: 'http://a.test:1' }, async (target, options) => {
      const path = new URL(String(target)).pathname;
      calls.push(`${options?.method ?? 'GET'} ${path}`);
      if (path === '/v1/meta') {
        await held;
        return reply(403, '{"error":[{"message":"forbidden: no permission to read meta"}]}');
      }
      if (path === '/v1/graphql') {
        await held;
        return reply(200, '{"data":{"Aggregate":{"c0":[{"meta":{"count":3}}],"c1":null}},"errors":[{"message":"x"}]}');
      }
      return reply(200, SCHEMA);
    });
    await connect(wb);
    // The schema is shown while the details are still on their way.
    expect([state_of(wb).loaded_schema, state_of(wb).object_counts, state_of(wb).server_info]).toEqual([JSON.parse(SCHEMA), null, null]);
    release();
    await vi.waitFor(() => expect(state_of(wb).object_counts).not.toBeNull());
    expect(calls).toEqual(['GET /v1/schema', 'GET /v1/meta', 'GET /v1/aliases', 'POST /v1/graphql']);
    expect(state_of(wb).object_counts).toEqual({ Article: { total: 3 }, Movie: { total: null }, article2: { total: null } });
    expect([state_of(wb).server_info, state_of(wb).server_info_error]).toEqual([null, 'forbidden: no permission to read meta']);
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
    expect(state_of(wb).selected_collection_name).toBe(chosen);
    expect(state_of(wb).current_view).toBe('overview');
    expect(state_of(wb).open_collection_choice).toBe(choice);
  });

  it.each([
    ['{}', 0],
    ['{"classes":null}', 0],
    ['null', 0],
    ['{"classes":[{"class":"A","properties":"odd","vectorizer":7}]}', 1],
  ])('connects to the schema %s and shows what it can', async (body, count) => {
    const wb = workbench({}, async () => reply(200, body));
    await connect(wb);
    const s = state_of(wb);
    expect(s.loaded_schema).not.toBeNull();
    expect(s.connection_error).toBe('');
    expect(collections(s)).toHaveLength(count);
  });

  it.each([
    ['[1,2]', 'Unexpected reply from Weaviate: the schema is not a JSON object.'],
    ['"text"', 'Unexpected reply from Weaviate: the schema is not a JSON object.'],
    ['{"classes":"nope"}', 'Unexpected reply from Weaviate: the schema\'s "classes" is not a list.'],
    ['{"classes":[{"class":"A"},null]}', 'Unexpected reply from Weaviate: schema class 2 is not a JSON object.'],
    ['{"classes":[{"properties":[]}]}', 'Unexpected reply from Weaviate: schema class 1 has no name.'],
  ])('refuses the schema reply %s with a clear message', async (body, message) => {
    const wb = workbench({}, async () => reply(200, body));
    await connect(wb);
    expect([state_of(wb).loaded_schema, state_of(wb).connection, state_of(wb).connection_error]).toEqual([null, null, message]);
  });

  it.each([
    [async () => reply(503, '', 'Service Unavailable'), 'local', 'Weaviate returned 503 Service Unavailable'],
    [async () => reply(502, ''), 'local', 'Weaviate returned 502 Bad Gateway'],
    [async () => reply(404, '', 'Not Found'), 'cluster', 'Weaviate returned 404 Not Found. This usually means'],
    [async () => reply(200, '<html>'), 'local', 'Unexpected token'],
    [async () => { throw new TypeError('Failed to fetch'); }, 'local', 'Failed to fetch. Check local endpoint'],
  ] as [HttpFetch, 'local' | 'cluster', string][])('a failure drops the schema and selection and keeps the view (%#)', async (fetch, mode, message) => {
    const wb = workbench({ connection_type: mode, api_key: 'k', endpoint_text: 'db.example.org' }, async () => reply(200, SCHEMA));
    await connect(wb);
    set_state(wb, { current_view: 'raw', endpoint_text: 'db.example.org' });
    wb.fetch = fetch;
    await connect(wb);
    const s = state_of(wb);
    expect([s.loaded_schema, s.selected_collection_name, s.current_view, s.connecting]).toEqual([null, '', 'raw', false]);
    expect(s.connection_error.startsWith(message)).toBe(true);
  });

  it('fails a cluster check without sending anything, and clears the error on the next connect', async () => {
    let sent = 0;
    const wb = workbench({ connection_type: 'cluster', endpoint_text: 'db.example.org' }, async (target) => {
      if (String(target).endsWith('/v1/schema')) sent++;
      return reply(200, SCHEMA);
    });
    await connect(wb);
    expect([sent, state_of(wb).connection_error]).toEqual([0, 'API key is required for Cluster connection type.']);
    const seen: string[] = [];
    watch_field(wb, 'connection_error', (value) => seen.push(value));
    set_state(wb, { api_key: 'k' });
    await connect(wb);
    expect(sent).toBe(1);
    expect(seen).toContain('');
    expect(state_of(wb).connection_error).toBe('');
  });

  it('uses the settings of its start even when the form changes while it runs', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const wb = workbench({}, async () => {
      await gate;
      return reply(404, '', 'Not Found');
    });
    const running = connect(wb);
    expect(state_of(wb).connecting).toBe(true);
    set_state(wb, { connection_type: 'cluster' });
    release();
    await running;
    // Worded for local mode, the mode at the start.
    expect(state_of(wb).connection_error).toBe('Weaviate returned 404 Not Found');
  });

  it('binds the connection: form changes are not applied until Connect; the reload uses the connected database', async () => {
    const urls: string[] = [];
    const wb = workbench({ connection: null, endpoint_text: 'http://a.test:1' }, async (target) => {
      if (String(target).endsWith('/v1/schema')) urls.push(String(target));
      return reply(200, SCHEMA);
    });
    await connect(wb);
    set_state(wb, { endpoint_text: 'http://b.test:2', connection_type: 'cluster', api_key: 'k' });
    await reload_schema(wb);
    expect(state_of(wb).connection?.base_url).toBe('http://a.test:1');
    await connect(wb);
    expect(urls).toEqual(['http://a.test:1/v1/schema', 'http://a.test:1/v1/schema', 'http://b.test:2/v1/schema']);
    expect(state_of(wb).connection).toMatchObject({ base_url: 'http://b.test:2', connection_type: 'cluster', api_key: 'k' });
  });

  it('a CA file named in the form goes with every call of the connection it was connected with, and a changed one waits for Connect', async () => {
    const sent: [string, string | undefined][] = [];
    const wb = workbench({ endpoint_text: 'https://db.corp.test', ca_file: ' /etc/corp/ca.pem ' }, async (target, options) => {
      sent.push([new URL(String(target)).pathname, options?.ca_file]);
      return reply(200, SCHEMA);
    });
    await connect(wb);
    await vi.waitFor(() => expect(sent.map(([path]) => path)).toContain('/v1/meta'));
    expect(new Set(sent.map(([, ca]) => ca))).toEqual(new Set(['/etc/corp/ca.pem']));
    set_state(wb, { ca_file: '/etc/other.pem' });
    expect(form_applied(state_of(wb))).toBe(false);
    sent.length = 0;
    await reload_schema(wb);
    expect(sent[0]).toEqual(['/v1/schema', '/etc/corp/ca.pem']);
    set_state(wb, { ca_file: '' });
    sent.length = 0;
    await connect(wb);
    expect(sent[0]).toEqual(['/v1/schema', undefined]);
  });

  it('Cancel ends the attempt at once: the form is free, the previous schema stays, no error, and a late reply is dropped', async () => {
    let answer!: (r: ReturnType<typeof reply>) => void;
    const wb = workbench({}, async () => reply(200, SCHEMA));
    await connect(wb);
    const before = state_of(wb).loaded_schema;
    let aborted = false;
    wb.fetch = (_target, options) =>
      new Promise((resolve) => {
        answer = resolve;
        options?.signal?.addEventListener('abort', () => (aborted = true));
      });
    const running = connect(wb);
    cancel_connect(wb);
    expect([state_of(wb).connecting, aborted]).toEqual([false, true]);
    answer(reply(200, JSON.stringify({ classes: [{ class: 'Late' }] })));
    await running;
    expect([state_of(wb).loaded_schema, state_of(wb).connection_error]).toEqual([before, '']);
  });
});
