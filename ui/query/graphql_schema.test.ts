import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { reply } from '../transport/fake_reply.ts';
import { read_introspection } from '../database/replies.ts';
import { load_graphql_schema } from './graphql_schema.ts';

const SCHEMA_DATA = { __schema: { queryType: { name: 'Query' }, types: [] } };

function workbench(answers: (() => Promise<ReturnType<typeof reply>>)[]) {
  const bodies: string[] = [];
  const fetch: HttpFetch = (target, options) => {
    bodies.push(`${String(target)} ${String(options?.body)}`);
    const answer = answers.shift();
    return answer ? answer() : Promise.reject(new Error('unexpected request'));
  };
  const wb = test_workbench({ endpoint_text: 'localhost:8080', loaded_schema: { classes: [{ class: 'Article' }] } }, fetch);
  return { wb, bodies };
}

const ok = () => Promise.resolve(reply(200, JSON.stringify({ data: SCHEMA_DATA })));

describe('load_graphql_schema', () => {
  it('asks once per loaded schema and endpoint, and again when the schema changed', async () => {
    const { wb, bodies } = workbench([ok, ok]);
    await load_graphql_schema(wb);
    expect(state_of(wb).graphql_schema).toEqual(SCHEMA_DATA);
    expect(bodies).toHaveLength(1);
    expect(bodies[0]).toMatch(/^http:\/\/localhost:8080\/v1\/graphql \{"query":".*__schema/);
    await load_graphql_schema(wb);
    expect(bodies).toHaveLength(1);

    set_state(wb, { loaded_schema: { classes: [{ class: 'Article' }, { class: 'Created' }] }, graphql_schema: null });
    const loading = load_graphql_schema(wb);
    expect(state_of(wb).graphql_schema).toBeNull();
    await loading;
    expect([bodies.length, state_of(wb).graphql_schema]).toEqual([2, SCHEMA_DATA]);
  });

  it.each([
    ['a refused query', () => Promise.resolve(reply(401, '', 'Unauthorized'))],
    ['a transport failure', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a reply with errors and no schema', () => Promise.resolve(reply(200, '{"errors":[{"message":"introspection disabled"}]}'))],
    ['a reply that is not JSON', () => Promise.resolve(reply(200, '<html>'))],
  ])('%s leaves the console without a schema, and is not asked again for the same schema', async (_, answer) => {
    const { wb, bodies } = workbench([answer]);
    await load_graphql_schema(wb);
    await load_graphql_schema(wb);
    expect([state_of(wb).graphql_schema, bodies.length]).toEqual([null, 1]);
  });

  it('drops a result that arrives after another schema was loaded', async () => {
    let release!: () => void;
    const { wb } = workbench([() => new Promise((resolve) => (release = () => resolve(reply(200, JSON.stringify({ data: SCHEMA_DATA })))))]);
    const loading = load_graphql_schema(wb);
    while (!release) await new Promise((resolve) => setTimeout(resolve, 1));
    set_state(wb, { loaded_schema: { classes: [] } });
    release();
    await loading;
    expect(state_of(wb).graphql_schema).toBeNull();
  });

  it('does nothing before a connect', async () => {
    const { wb, bodies } = workbench([]);
    set_state(wb, { connection: null });
    await load_graphql_schema(wb);
    expect(bodies).toEqual([]);
  });
});

describe('read_introspection', () => {
  it.each([
    [{ data: SCHEMA_DATA }, SCHEMA_DATA],
    [{ data: null, errors: [] }, null],
    [{ data: { __schema: null } }, null],
    [[], null],
    [null, null],
  ])('%j', (value, expected) => expect(read_introspection(value)).toEqual(expected));
});
