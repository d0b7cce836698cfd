import { describe, expect, it } from 'vitest';
import { state_of, test_workbench } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { aliases_model, load_aliases } from './aliases.ts';
import { aliases_by_collection, aliases_part } from './aliases_state.ts';

const answering = (status: number, body: unknown): HttpFetch => async () => reply(status, JSON.stringify(body), status === 200 ? 'OK' : 'Forbidden');

describe('the aliases', () => {
  it('groups them by collection, the same map for the same list', () => {
    const list = [{ alias: 'A1', collection: 'Books' }, { alias: 'A2', collection: 'Films' }, { alias: 'A3', collection: 'Books' }];
    expect([...aliases_by_collection(list)]).toEqual([['Books', ['A1', 'A3']], ['Films', ['A2']]]);
    expect(aliases_by_collection(list)).toBe(aliases_by_collection(list));
  });

  it.each([
    ['after a connect, a refusal leaves the rail without aliases and shows nothing', true, /^$/],
    ['in the view, a refusal is shown', false, /^Weaviate returned 403 Forbidden/],
  ])('%s', async (_, quiet, error) => {
    const wb = test_workbench({ endpoint_text: 'http://a.test:1', loaded_schema: { classes: [{ class: 'Books' }] } }, answering(403, { error: [{ message: 'forbidden' }] }));
    await load_aliases(wb, { quiet });
    expect(state_of(wb).alias_list).toBeNull();
    expect(state_of(wb).aliases_error).toMatch(error);
  });

  it('a connect to another database forgets the aliases of the one before and reads its own', async () => {
    const wb = test_workbench({ endpoint_text: 'http://a.test:1', loaded_schema: { classes: [] } }, answering(200, { aliases: [{ alias: 'New', class: 'Books' }] }));
    wb.store.write(aliases_part, { alias_list: [{ alias: 'Old', collection: 'Films' }], alias_deleting: 'Old' });
    aliases_model.connected!(wb, { connection: state_of(wb).connection!, document: { classes: [] } });
    expect([state_of(wb).alias_list, state_of(wb).alias_deleting]).toEqual([null, '']);
    await expect.poll(() => state_of(wb).alias_list).toEqual([{ alias: 'New', collection: 'Books' }]);
  });
});
