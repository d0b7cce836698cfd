import { afterEach, describe, expect, it, vi } from 'vitest';
import { state_of, test_workbench } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { ask_action, POLL_MS, run_action, select_tenants } from './tenant_actions.ts';
import { tenants_part } from './tenants.ts';

const SCHEMA = { classes: [{ class: 'Ticket', multiTenancyConfig: { enabled: true } }] };
const names = (n: number) => Array.from({ length: n }, (_, i) => `t${String(i).padStart(3, '0')}`);

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

/**
 * A database of `count` tenants of Ticket, all HOT, each holding 2 objects. A status change to FROZEN goes
 * through FREEZING for `moving` reads of the list; a request whose body names `refused` fails.
 */
function database(sent: Sent[], count: number, { moving = 0, refused = '' } = {}): HttpFetch {
  const tenants = new Map(names(count).map((name) => [name, 'HOT']));
  let reads_left = moving;
  return async (target, options) => {
    const path = new URL(String(target)).pathname;
    const method = options?.method ?? 'GET';
    const body = options?.body === undefined ? undefined : JSON.parse(String(options.body));
    sent.push({ method, path, body });
    if (refused !== '' && body !== undefined && JSON.stringify(body).includes(`"${refused}"`)) return reply(422, JSON.stringify({ error: [{ message: `refused ${refused}` }] }));
    if (path === '/v1/graphql') {
      const query = (body as { query: string }).query;
      const data = Object.fromEntries([...query.matchAll(/(c\d+): /g)].map(([, alias]) => [alias, [{ meta: { count: 2 } }]]));
      return reply(200, JSON.stringify({ data: { Aggregate: data } }));
    }
    if (method === 'GET') {
      const settled = reads_left-- <= 0;
      return reply(200, JSON.stringify([...tenants].map(([name, status]) => ({ name, activityStatus: status === 'FREEZING' && settled ? 'FROZEN' : status }))));
    }
    if (method === 'PUT') for (const t of body as { name: string; activityStatus: string }[]) tenants.set(t.name, t.activityStatus === 'OFFLOADED' ? 'FREEZING' : t.activityStatus);
    if (method === 'DELETE') for (const name of body as string[]) tenants.delete(name);
    return reply(200, '[]');
  };
}

function workbench(fetch: HttpFetch, count: number) {
  const wb = test_workbench({ endpoint_text: 'http://a.test:1', loaded_schema: SCHEMA, selected_collection_name: 'Ticket' }, fetch);
  wb.store.write(tenants_part, { tenants_collection: 'Ticket', tenant_list: names(count).map((name) => ({ name, status: 'HOT', active: true })) });
  return wb;
}

afterEach(() => vi.useRealTimers());

describe('the actions on tenants', () => {
  it('an offload of 150 tenants asks a hundred per request, then reads the list until none is being offloaded', async () => {
    vi.useFakeTimers();
    const sent: Sent[] = [];
    const wb = workbench(database(sent, 150, { moving: 2 }), 150);
    ask_action(wb, 'offload', names(150));
    expect(state_of(wb).pending_action?.counting).toBe(false);
    const running = run_action(wb);
    await vi.waitFor(() => expect(state_of(wb).action_progress).toBe('Waiting for 150 tenants to finish moving to or from cold storage…'));
    const puts = sent.filter((s) => s.method === 'PUT').map((s) => s.body as { name: string; activityStatus: string }[]);
    expect(puts.map((b) => b.length)).toEqual([100, 50]);
    expect(puts.flat().every((t) => t.activityStatus === 'OFFLOADED')).toBe(true);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(state_of(wb).action_notice).toBe('');
    await vi.advanceTimersByTimeAsync(POLL_MS);
    await running;
    expect(state_of(wb).action_notice).toBe('Offloaded 150 tenants.');
    expect(state_of(wb).action_progress).toBe('');
    // Two reads found them moving, the third settled, and one more refreshed the table.
    expect(sent.filter((s) => s.method === 'GET')).toHaveLength(4);
    expect(state_of(wb).tenant_list.every((t) => t.status === 'FROZEN')).toBe(true);
  });

  it('a deletion names the objects that go with the active tenants, and one that fails part way says how far it got', async () => {
    const sent: Sent[] = [];
    const wb = workbench(database(sent, 150, { refused: 't120' }), 150);
    wb.store.write(tenants_part, (s) => ({ tenant_list: s.tenant_list.map((t) => (t.name === 't149' ? { ...t, status: 'COLD', active: false } : t)) }));
    select_tenants(wb, names(150), true);
    ask_action(wb, 'delete', [...state_of(wb).selected_tenants]);
    await vi.waitFor(() => expect(state_of(wb).pending_action).toMatchObject({ counting: false, objects: 298, uncounted: 1 }));
    // The counts were asked a hundred per query, for the active tenants only.
    const queries = sent.filter((s) => s.path === '/v1/graphql').map((s) => (s.body as { query: string }).query);
    expect(queries.map((q) => q.match(/tenant:/g)?.length)).toEqual([100, 49]);
    expect(queries.join()).not.toContain('t149');

    await run_action(wb);
    expect(sent.filter((s) => s.method === 'DELETE').map((s) => (s.body as string[]).length)).toEqual([100, 50]);
    expect(state_of(wb).action_error).toBe('Deleted 100 of 150 tenants, then: Weaviate returned 422 Unprocessable Entity: refused t120');
    // The table shows what is left, and only those stay selected.
    expect(state_of(wb).tenant_list.map((t) => t.name)).toEqual(names(150).slice(100));
    expect(state_of(wb).selected_tenants.size).toBe(50);
  });
});
