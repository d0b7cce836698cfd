import { describe, expect, it, vi } from 'vitest';
import { count_text } from '../schema/counts.ts';
import { collections } from '../state/derived.ts';
import { collection_name } from '../database/records.ts';
import { select_collection } from '../state/navigation.ts';
import { test_workbench, state_of } from '../test_workbench.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { reply } from '../transport/fake_reply.ts';
import { connect } from '../connection/connect.ts';
import { CONNECT_TENANT_COUNTS } from './object_counts.ts';

const multi_tenant = (name: string) => ({ class: name, multiTenancyConfig: { enabled: true } });
const SCHEMA = { classes: [{ class: 'Plain' }, multi_tenant('Ticket'), multi_tenant('Vault'), multi_tenant('Crowd'), multi_tenant('Empty'), multi_tenant('Broken')] };

const crowd = Array.from({ length: CONNECT_TENANT_COUNTS + 1 }, (_, i) => `t${i}`);
const TENANTS: Record<string, [string, string][]> = {
  Ticket: [['acme', 'HOT'], ['globex', 'ACTIVE'], ['hooli', 'HOT'], ['initech', 'COLD']],
  Vault: [['old1', 'INACTIVE'], ['old2', 'OFFLOADED']],
  Crowd: crowd.map((name) => [name, 'HOT']),
  Empty: [],
};
/** The objects each collection or tenant holds; a tenant missing here fails its count. */
const COUNTS: Record<string, number> = { Plain: 4, 'Ticket/acme': 7, 'Ticket/globex': 5, 'Crowd/t0': 2, 'Crowd/t3': 1 };
for (const name of crowd) COUNTS[`Crowd/${name}`] ??= 0;

/** A database answering the schema, tenant lists and count queries as above; it logs the count queries. */
function database(queries: string[]): HttpFetch {
  return async (target, options) => {
    const path = new URL(String(target)).pathname;
    if (path === '/v1/schema') return reply(200, JSON.stringify(SCHEMA));
    const tenants = /^\/v1\/schema\/(\w+)\/tenants$/.exec(path);
    if (tenants) {
      const list = TENANTS[tenants[1]!];
      return list ? reply(200, JSON.stringify(list.map(([name, activityStatus]) => ({ name, activityStatus })))) : reply(500, '{}');
    }
    if (path !== '/v1/graphql') return reply(404, '{}');
    const query = (JSON.parse(String(options?.body)) as { query: string }).query;
    queries.push(query);
    const data: Record<string, unknown> = {};
    const errors: unknown[] = [];
    for (const [, alias, name, tenant] of query.matchAll(/(c\d+): (\w+)(?:\(tenant: "(\w+)"\))?/g)) {
      const count = COUNTS[tenant === undefined ? name! : `${name}/${tenant}`];
      data[alias!] = count === undefined ? null : [{ meta: { count } }];
      if (count === undefined) errors.push({ message: `tenant not found: ${tenant}` });
    }
    return reply(200, JSON.stringify({ data: { Aggregate: data }, ...(errors.length > 0 ? { errors } : {}) }));
  };
}

describe('the counts of multi-tenant collections', () => {
  it('a connect counts the active tenants of collections within its bound and says what it left out; opening the others counts them', async () => {
    const queries: string[] = [];
    const wb = test_workbench({ endpoint_text: 'http://a.test:1' }, database(queries));
    await connect(wb);
    await vi.waitFor(() => expect(state_of(wb).object_counts).not.toBeNull());
    const texts = () => Object.fromEntries(collections(state_of(wb)).map((c) => [collection_name(c), count_text(state_of(wb).object_counts?.[collection_name(c)])]));
    expect(texts()).toEqual({
      Plain: '4 objects',
      Ticket: 'at least 12 objects · 1 tenant could not be counted · 1 inactive tenant not counted',
      Vault: '2 inactive tenants not counted',
      Crowd: `${CONNECT_TENANT_COUNTS + 1} active tenants, counted when opened`,
      Empty: '0 objects',
      Broken: '',
    });
    expect(queries).toEqual(['{ Aggregate { c0: Plain { meta { count } } c1: Ticket(tenant: "acme") { meta { count } } c2: Ticket(tenant: "globex") { meta { count } } c3: Ticket(tenant: "hooli") { meta { count } } } }']);

    const before = state_of(wb).object_counts!;
    select_collection(wb, collections(state_of(wb)).find((c) => c.class === 'Crowd')!);
    await vi.waitFor(() => expect(count_text(state_of(wb).object_counts?.Crowd)).toBe('3 objects'));
    expect(queries).toHaveLength(2);
    expect(queries[1]!.match(/Crowd\(tenant/g)).toHaveLength(CONNECT_TENANT_COUNTS + 1);
    // The other collections keep their records.
    expect(state_of(wb).object_counts!.Ticket).toBe(before.Ticket);

    // Counted once: opening it again, or opening a collection counted on connect, asks nothing.
    select_collection(wb, collections(state_of(wb)).find((c) => c.class === 'Ticket')!);
    select_collection(wb, collections(state_of(wb)).find((c) => c.class === 'Crowd')!);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(queries).toHaveLength(2);
  });
});
