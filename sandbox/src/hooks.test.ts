import { beforeEach, describe, expect, it } from 'vitest';
import { useSandbox } from './test-client.js';

const s = useSandbox({ demo: true });

beforeEach(async () => {
  await s.call('POST', '/__sandbox/reset');
});

describe('request log', () => {
  it('records exactly what a client sent, without the control calls', async () => {
    await s.call('POST', '/v1/graphql?x=1', { body: { query: '{ Get { Article(limit: 1) { title } } }' }, headers: { 'X-OpenAI-Api-Key': 'sk-1' } });
    const log = (await s.call('GET', '/__sandbox/requests')).json;
    expect(log).toHaveLength(1);
    expect(log[0]).toMatchObject({
      method: 'POST',
      path: '/v1/graphql',
      query: 'x=1',
      body: '{"query":"{ Get { Article(limit: 1) { title } } }"}',
      headers: { 'content-type': 'application/json', 'x-openai-api-key': 'sk-1' },
    });
    expect(log[0].rawHeaders).toContainEqual(['X-OpenAI-Api-Key', 'sk-1']);
    const later = (await s.call('GET', `/__sandbox/requests?since=${log[0].seq}`)).json;
    expect(later).toEqual([]);
  });

  it('reset restores the demo data and clears the log', async () => {
    await s.call('DELETE', '/v1/schema/Article');
    await s.call('POST', '/__sandbox/reset');
    expect((await s.call('GET', '/v1/schema')).json.classes).toHaveLength(5);
    expect((await s.call('GET', '/__sandbox/requests')).json.map((r: { path: string }) => r.path)).toEqual(['/v1/schema']);
    await s.call('POST', '/__sandbox/reset', { body: { demo: false } });
    expect((await s.call('GET', '/v1/schema')).json.classes).toEqual([]);
  });
});

describe('faults', () => {
  it('answers the next N matching requests with the given status, reason and body, then recovers', async () => {
    await s.call('POST', '/__sandbox/faults', {
      body: { method: 'GET', path: '/v1/schema', count: 2, status: 503, reason: 'Down For Maintenance', body: '<html>down</html>', contentType: 'text/html' },
    });
    // A preflight is not taken by a fault that names another method.
    expect((await s.call('OPTIONS', '/v1/schema')).status).toBe(200);
    for (let i = 0; i < 2; i++) {
      const res = await s.call('GET', '/v1/schema');
      expect([res.status, res.statusText, res.text, res.headers.get('content-type')]).toEqual([503, 'Down For Maintenance', '<html>down</html>', 'text/html']);
      expect(res.headers.get('access-control-allow-origin')).toBe('*');
    }
    expect((await s.call('GET', '/v1/schema')).status).toBe(200);
  });

  it('drops the connection, or delays and then answers normally', async () => {
    await s.call('POST', '/__sandbox/faults', { body: { path: '/v1/*', drop: true } });
    await expect(s.call('GET', '/v1/schema')).rejects.toThrow(/fetch failed/);
    await s.call('POST', '/__sandbox/faults', { body: { path: '/v1/schema', delayMs: 50 } });
    expect((await s.call('GET', '/v1/schema')).status).toBe(200);
    expect((await s.call('GET', '/__sandbox/requests')).json.map((r: { path: string }) => r.path)).toEqual(['/v1/schema', '/v1/schema']);
  });
});

describe('fixtures', () => {
  it('serves fixture files with their own or a chosen content type, with CORS unless asked not to', async () => {
    const csv = await s.call('GET', '/__sandbox/fixtures/articles.csv');
    expect([csv.status, csv.headers.get('content-type')]).toEqual([200, 'text/csv']);
    expect(csv.text.split('\n')[0]).toBe('title,wordCount,published');
    expect(csv.headers.get('access-control-allow-origin')).toBe('*');
    const typed = await s.call('GET', '/__sandbox/fixtures/articles.json?type=text/plain&cors=0');
    expect([typed.headers.get('content-type'), typed.headers.get('access-control-allow-origin')]).toEqual(['text/plain', null]);
    expect(typed.json[0].title).toBe('Robots at work');
    // Fixture fetches are logged, so tests can check that no database headers went along.
    expect((await s.call('GET', '/__sandbox/requests')).json).toHaveLength(2);
  });

  it('serves uploaded fixtures and refuses names that leave the folder', async () => {
    await s.call('PUT', '/__sandbox/fixtures/rows.csv', { raw: 'a,b\n1,2\n', headers: { 'Content-Type': 'text/csv; charset=utf-8' } });
    const res = await s.call('GET', '/__sandbox/fixtures/rows.csv');
    expect([res.text, res.headers.get('content-type')]).toEqual(['a,b\n1,2\n', 'text/csv; charset=utf-8']);
    expect((await s.call('GET', '/__sandbox/fixtures/..%2Fsrc%2Fmain.ts')).status).toBe(400);
    expect((await s.call('GET', '/__sandbox/fixtures/missing.csv')).status).toBe(404);
  });
});
