import { describe, expect, it } from 'vitest';
import type { ObjectCount } from './object_counts.ts';
import { count_text, tenant_count_texts } from './counts.ts';

describe('the count text', () => {
  it.each<[string, ObjectCount | undefined, string]>([
    ['not known yet', undefined, ''],
    ['a collection whose count failed', { total: null }, ''],
    ['a collection', { total: 1234 }, '1,234 objects'],
    ['one object', { total: 1 }, '1 object'],
    ['an empty collection', { total: 0 }, '0 objects'],
    ['a multi-tenant collection without tenants', { total: 0, tenants: {} }, '0 objects'],
    ['every tenant counted', { total: 20, tenants: { acme: 12, globex: 8 } }, '20 objects'],
    ['an inactive tenant left out', { total: 7, tenants: { acme: 7 }, inactive: 1 }, '7 objects · 1 inactive tenant not counted'],
    ['an empty active tenant and inactive ones', { total: 0, tenants: { acme: 0 }, inactive: 2 }, '0 objects · 2 inactive tenants not counted'],
    ['only inactive tenants', { total: 0, tenants: {}, inactive: 3 }, '3 inactive tenants not counted'],
    ['a tenant whose count failed', { total: 12, tenants: { acme: 12, globex: null } }, 'at least 12 objects · 1 tenant could not be counted'],
    ['every count failed', { total: null, tenants: { acme: null, globex: null } }, '2 tenants could not be counted'],
    [
      'a failed, an inactive and a counted tenant',
      { total: 1500, tenants: { acme: 1500, globex: null }, inactive: 1 },
      'at least 1,500 objects · 1 tenant could not be counted · 1 inactive tenant not counted',
    ],
    ['tenants left for later', { total: null, tenants: {}, deferred: 40 }, '40 active tenants, counted when opened'],
    ['one tenant left for later and one inactive', { total: null, tenants: {}, deferred: 1, inactive: 1 }, '1 active tenant, counted when opened · 1 inactive tenant not counted'],
  ])('%s: %j', (_, count, text) => {
    expect(count_text(count)).toBe(text);
  });

  it('lists each counted tenant, a failed one as failed', () => {
    expect(tenant_count_texts({ total: 1200, tenants: { acme: 1200, globex: null } })).toEqual(['acme: 1,200', 'globex: count failed']);
    expect(tenant_count_texts({ total: 3 })).toEqual([]);
  });
});
