import { describe, expect, it } from 'vitest';
import type { Permission } from '../access/permissions.ts';
import { test_workbench } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';
import { close_key, create_user, draft_changes, set_new_user_name } from './users.ts';
import { users_model } from './users_model.ts';
import { users_part } from './users_state.ts';

const read_book: Permission = { action: 'read_data', data: { collection: 'Book' } };
const read_book_spelled: Permission = { action: 'read_data', data: { collection: 'Book', tenant: '*', object: '*' } };
const update_book: Permission = { action: 'update_data', data: { collection: 'Book' } };
const read_all: Permission = { action: 'read_data', data: { collection: '*' } };

describe('saving an edited role', () => {
  it.each([
    ['nothing changed', [read_book], [read_book], [], []],
    // The server spells out the defaults it filled in: the same permission, not a change.
    ['the defaults spelled out', [read_book_spelled], [read_book], [], []],
    ['one added', [read_book], [read_book, update_book], [update_book], []],
    ['one removed', [read_book, update_book], [read_book], [], [update_book]],
    ['a resource changed', [read_book], [read_all], [read_all], [read_book]],
  ])('%s', (_, original, permissions, added, removed) => {
    expect(draft_changes({ name: 'r', is_new: false, original, permissions })).toEqual({ added, removed });
  });
});

describe('a new key', () => {
  it('is shown once: closing its dialog or connecting again leaves it nowhere in the state', async () => {
    const wb = test_workbench({ endpoint_text: 'http://db.test', connection_type: 'cluster', api_key: 'root' }, async (target, options) =>
      options?.method === 'POST' && String(target).endsWith('/v1/users/db/carol') ? reply(201, '{"apikey":"secret-key-of-carol"}') : reply(200, '[]'),
    );
    const in_state = () => JSON.stringify(wb.store.read(users_part)).includes('secret-key-of-carol');
    for (const forget of [close_key, (w: typeof wb) => users_model.connected!(w, null)]) {
      set_new_user_name(wb, 'carol');
      await create_user(wb);
      expect([wb.store.read(users_part).shown_key, wb.store.read(users_part).new_user_name]).toEqual([{ user: 'carol', key: 'secret-key-of-carol' }, '']);
      forget(wb);
      expect(in_state()).toBe(false);
    }
  });
});
