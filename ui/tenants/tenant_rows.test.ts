import { describe, expect, it } from 'vitest';
import type { TenantEntry } from '../database/records.ts';
import { parse_tenant_names, settled, status_bodies, status_name, tenant_rows, type RowQuery } from './tenant_rows.ts';

const entry = (name: string, status: string): TenantEntry => ({ name, status, active: status === 'HOT' || status === 'ACTIVE' });
// In no order: the rows must not rely on the server's.
const LIST = [entry('delta', 'COLD'), entry('Alpha', 'HOT'), entry('charlie', 'FROZEN'), entry('bravo', 'ACTIVE'), entry('echo', 'FREEZING'), entry('alphabet', 'UNFREEZING')];

describe('the rows of the tenant table', () => {
  const names = (query: Partial<RowQuery>) => tenant_rows(LIST, { filter: '', status: 'all', sort: 'name', ...query }).map((t) => t.name);
  it.each<[string, Partial<RowQuery>, string[]]>([
    ['all, by name in code order', {}, ['Alpha', 'alphabet', 'bravo', 'charlie', 'delta', 'echo']],
    ['by name backwards', { sort: 'name-desc' }, ['echo', 'delta', 'charlie', 'bravo', 'alphabet', 'Alpha']],
    ['by status (old and new names alike), then name', { sort: 'status' }, ['Alpha', 'bravo', 'alphabet', 'echo', 'delta', 'charlie']],
    ['a filter ignoring letter case and blanks around it', { filter: ' ALPHA ' }, ['Alpha', 'alphabet']],
    ['a status filter meeting the old name', { status: 'OFFLOADED' }, ['charlie']],
    ['a status filter of a transitional state', { status: 'ONLOADING' }, ['alphabet']],
    ['both filters', { filter: 'a', status: 'ACTIVE' }, ['Alpha', 'bravo']],
    ['nothing found', { filter: 'zulu' }, []],
  ])('%s', (_, query, expected) => expect(names(query)).toEqual(expected));

  it('a filter typed a key at a time, shortened, or met with another status finds what a first filter would', () => {
    const list = [...LIST];
    const steps: Partial<RowQuery>[] = [{ filter: 'a' }, { filter: 'al' }, { filter: 'alp' }, { filter: 'l' }, { filter: 'e', status: 'ACTIVE' }, { filter: 'ec' }, { filter: 'ech', status: 'all' }, { filter: '' }];
    for (const step of steps) {
      const query: RowQuery = { filter: '', status: 'all', sort: 'name', ...step };
      expect(tenant_rows(list, query).map((t) => t.name)).toEqual(tenant_rows([...LIST], query).map((t) => t.name));
    }
  });

  it('the same query of the same list gives the same rows; a changed list is filtered again', () => {
    const query: RowQuery = { filter: 'a', status: 'all', sort: 'name' };
    expect(tenant_rows(LIST, query)).toBe(tenant_rows(LIST, { ...query }));
    expect(tenant_rows([...LIST, entry('papa', 'HOT')], query).map((t) => t.name)).toContain('papa');
  });

  it.each([
    ['HOT', 'ACTIVE'],
    ['cold', 'INACTIVE'],
    ['FROZEN', 'OFFLOADED'],
    ['FREEZING', 'OFFLOADING'],
    ['UNFREEZING', 'ONLOADING'],
    ['SOMETHING', 'SOMETHING'],
  ])('status %s is shown as %s', (given, shown) => expect(status_name(given)).toBe(shown));
});

describe('the names to add', () => {
  it.each([
    ['one per line, blank lines and blanks around left out', 'a\n\n  b \r\nc\n', ['a', 'b', 'c']],
    ['separated by commas, semicolons or blanks', 'a, b;c d\te', ['a', 'b', 'c', 'd', 'e']],
    ['each once', 'a\nb\na', ['a', 'b']],
    ['none', ' \n ', []],
  ])('%s', (_, text, expected) => expect(parse_tenant_names(text)).toEqual(expected));
});

describe('the requests of an action', () => {
  it('asks the status under its current name, a hundred tenants per request', () => {
    const names = Array.from({ length: 250 }, (_, i) => `t${i}`);
    const bodies = status_bodies(names, 'deactivate');
    expect(bodies.map((b) => b.length)).toEqual([100, 100, 50]);
    expect(bodies.flat().map((b) => b.name)).toEqual(names);
    expect(bodies[0]![0]).toEqual({ name: 't0', activityStatus: 'INACTIVE' });
    expect(status_bodies(['x'], 'offload')).toEqual([[{ name: 'x', activityStatus: 'OFFLOADED' }]]);
    expect(status_bodies(['x'], 'activate')).toEqual([[{ name: 'x', activityStatus: 'ACTIVE' }]]);
  });

  it.each<[string, TenantEntry[], boolean]>([
    ['a tenant asked for is being offloaded', [entry('a', 'FREEZING')], false],
    ['a tenant asked for is being loaded back', [entry('a', 'ONLOADING')], false],
    ['only a tenant not asked for is moving', [entry('a', 'FROZEN'), entry('b', 'FREEZING')], true],
    ['the tenant is gone', [], true],
  ])('the action has settled unless %s', (_, list, expected) => expect(settled(list, new Set(['a']))).toBe(expected));
});
