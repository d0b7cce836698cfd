import { describe, expect, it, vi } from 'vitest';
import { session } from '../state/session.ts';
import { test_workbench } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { access_model, may } from './access.ts';

const READER = JSON.stringify({ username: 'bob', roles: [{ name: 'reader', permissions: [{ action: 'read_data', data: { collection: 'Book' } }] }] });
const EDITOR = JSON.stringify({ username: 'bob', roles: [{ name: 'reader', permissions: [{ action: 'update_data', data: { collection: 'Book' } }] }] });

/** A connected workbench whose server answers own-info from `own_info()`, anything else with an empty object; with the paths asked. */
async function connected(own_info: () => ReturnType<typeof reply>) {
  const asked: string[] = [];
  const fetch: HttpFetch = async (target) => {
    const path = new URL(String(target)).pathname;
    asked.push(path);
    return path === '/v1/users/own-info' ? own_info() : reply(200, '{}');
  };
  const wb = test_workbench({ endpoint_text: 'http://db.test', connection_type: 'cluster', api_key: 'key' }, fetch);
  access_model.connected!(wb, { connection: session(wb).connection!, document: {} });
  await vi.waitFor(() => expect(asked).toEqual(['/v1/users/own-info']));
  await settle();
  return { wb, asked };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('what the connected user may do', () => {
  it.each([
    ['a server without access control, which states no roles', () => reply(200, JSON.stringify({ username: 'anon', roles: null }))],
    ['a server without the endpoint', () => reply(404, '')],
  ])('allows everything on %s, and reads nothing again', async (_, own_info) => {
    const { wb, asked } = await connected(own_info);
    expect(may(wb, 'delete_data', { collection: 'Book' })).toEqual({ allowed: true, reason: '' });
    await wb.fetch('http://db.test/v1/schema');
    await settle();
    expect(asked).toEqual(['/v1/users/own-info', '/v1/schema']);
  });

  it('reads nothing for an anonymous connection, which is no user', async () => {
    const asked: string[] = [];
    const wb = test_workbench({ endpoint_text: 'http://db.test' }, async (target) => (asked.push(String(target)), reply(200, READER)));
    access_model.connected!(wb, { connection: session(wb).connection!, document: {} });
    await wb.fetch('http://db.test/v1/schema');
    await settle();
    expect([asked, may(wb, 'update_data', { collection: 'Book' }).allowed]).toEqual([['http://db.test/v1/schema'], true]);
  });

  it('reads the roles again after each reply of the database, one read at a time', async () => {
    let answer = READER;
    const { wb, asked } = await connected(() => reply(200, answer));
    expect(may(wb, 'update_data', { collection: 'Book' }).allowed).toBe(false);
    answer = EDITOR;
    await Promise.all([wb.fetch('http://db.test/v1/objects'), wb.fetch('http://db.test/v1/graphql'), wb.fetch('http://db.test/v1/schema')]);
    await vi.waitFor(() => expect(may(wb, 'update_data', { collection: 'Book' }).allowed).toBe(true));
    await settle();
    // Three replies while a read ran: that read, and one more after it.
    expect(asked.filter((path) => path === '/v1/users/own-info')).toHaveLength(3);
  });
});
