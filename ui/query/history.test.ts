import { describe, expect, it } from 'vitest';
import { test_workbench, state_of } from '../test_workbench.ts';
import { HISTORY_LENGTH, HISTORY_STORAGE_PREFIX, history_label, load_history, read_history, remember_query, type HistoryStorage } from './history.ts';

function memory(): HistoryStorage & { items: Map<string, string> } {
  const items = new Map<string, string>();
  return { items, getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) };
}

const workbench = (endpoint_text: string) =>
  test_workbench({ endpoint_text, connection_type: 'cluster', api_key: 'secret-key' }, () => Promise.reject(new Error('no requests')));

describe('the query history', () => {
  it('keeps the queries run per host, newest first, each once, at most 50, and nothing else', () => {
    const store = memory();
    const wb = workbench('https://one.example.org');
    for (let i = 0; i < HISTORY_LENGTH + 5; i++) remember_query(wb, `{ q${i} }`, store);
    remember_query(wb, '{ q10 }', store);
    remember_query(wb, '   ', store);
    const kept = state_of(wb).graphql_history;
    expect(kept).toHaveLength(HISTORY_LENGTH);
    expect(kept.slice(0, 3)).toEqual(['{ q10 }', `{ q${HISTORY_LENGTH + 4} }`, `{ q${HISTORY_LENGTH + 3} }`]);
    expect(kept.filter((q) => q === '{ q10 }')).toHaveLength(1);
    expect([...store.items.keys()]).toEqual([`${HISTORY_STORAGE_PREFIX}one.example.org`]);
    expect(JSON.parse(store.items.get(`${HISTORY_STORAGE_PREFIX}one.example.org`)!)).toEqual(kept);
    expect([...store.items.values()].join()).not.toContain('secret-key');

    // Another host has its own list; the first one's comes back with it.
    const other = workbench('http://Two.example.org:8080');
    load_history(other, store);
    expect(state_of(other).graphql_history).toEqual([]);
    remember_query(other, '{ other }', store);
    expect(read_history('two.example.org', store)).toEqual(['{ other }']);
    load_history(wb, store);
    expect(state_of(wb).graphql_history).toEqual(kept);
  });

  it.each([
    ['not json', '{'],
    ['not a list', '{"a": 1}'],
    ['entries that are not texts', '["{ a }", 3, null]'],
  ])('an unreadable stored entry (%s) reads as what it holds of texts', (_, stored) => {
    const store = memory();
    store.items.set(`${HISTORY_STORAGE_PREFIX}h`, stored);
    expect(read_history('h', store)).toEqual(stored.startsWith('[') ? ['{ a }'] : []);
  });

  it('works without storage and when storage refuses to write', () => {
    const wb = workbench('https://one.example.org');
    remember_query(wb, '{ a }', null);
    expect(state_of(wb).graphql_history).toEqual(['{ a }']);
    const full: HistoryStorage = { getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } };
    remember_query(wb, '{ b }', full);
    expect(state_of(wb).graphql_history).toEqual(['{ b }']);
  });

  it('labels a query as one line of at most 80 characters', () => {
    expect(history_label('{\n  Get {\n    A { x }\n  }\n}')).toBe('{ Get { A { x } } }');
    const long = history_label(`{ ${'x '.repeat(100)}}`);
    expect([long.length, long.endsWith('…')]).toEqual([80, true]);
  });
});
