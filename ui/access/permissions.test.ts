import { describe, expect, it } from 'vitest';
import { pattern_matches, permission_allows, permit, type Permission, type Role } from './permissions.ts';

describe('permission patterns, matched as the server matches them', () => {
  it.each([
    ['*', 'Article', true],
    ['*', '*', true],
    ['Article', 'Article', true],
    ['Article', 'Articles', false],
    ['Article', 'MyArticle', false],
    ['Art*', 'Article', true],
    ['Art*', 'Art', true],
    ['Art*', 'Book', false],
    ['*cle', 'Article', true],
    ['*cle', 'Articles', false],
    // The server reads the rest as an anchored regular expression.
    ['Article|Book', 'Book', true],
    ['Article|Book', 'Books', false],
    ['tenant-[0-9]+', 'tenant-12', true],
    ['tenant-[0-9]+', 'tenant-x', false],
    ['A.c', 'Abc', true],
    // No valid expression: it names nothing.
    ['Art(', 'Art(', false],
  ])('%s names %s: %s', (pattern, value, expected) => {
    expect(pattern_matches(pattern, value)).toBe(expected);
  });

  const data = (collection: string, tenant = '*'): Permission => ({ action: 'read_data', data: { collection, tenant, object: '*' } });
  it.each([
    ['a wildcard collection', data('*'), { collection: 'Article' }, true],
    ['the collection by name', data('Article'), { collection: 'Article' }, true],
    ['another collection', data('Article'), { collection: 'Book' }, false],
    ['a lower-case first letter in the permission', data('article'), { collection: 'Article' }, true],
    ['a lower-case first letter in the request', data('Article'), { collection: 'article' }, true],
    ['a tenant pattern', data('Article', 'customer-*'), { collection: 'Article', tenant: 'customer-7' }, true],
    ['a tenant the pattern does not name', data('Article', 'customer-*'), { collection: 'Article', tenant: 'vendor-7' }, false],
    ['any tenant when the request names none', data('Article', 'customer-*'), { collection: 'Article' }, true],
    ['the default resource of a permission without one', { action: 'read_data' }, { collection: 'Article', tenant: 't1' }, true],
  ])('read_data with %s', (_, permission, target, expected) => {
    expect(permission_allows(permission, 'read_data', target)).toBe(expected);
  });

  it.each([
    ['another action', { action: 'read_data', data: { collection: '*' } }, 'update_data', {}, false],
    ['a collections permission', { action: 'delete_collections', collections: { collection: 'Art*' } }, 'delete_collections', { collection: 'Article' }, true],
    ['a collections permission for others', { action: 'delete_collections', collections: { collection: 'Art*' } }, 'delete_collections', { collection: 'Book' }, false],
    ['a tenants permission', { action: 'update_tenants', tenants: { collection: 'Article', tenant: 'a|b' } }, 'update_tenants', { collection: 'Article', tenant: 'b' }, true],
    ['a tenants permission for other tenants', { action: 'update_tenants', tenants: { collection: 'Article', tenant: 'a|b' } }, 'update_tenants', { collection: 'Article', tenant: 'c' }, false],
    ['a users permission', { action: 'read_users', users: { users: 'team-*' } }, 'read_users', { name: 'team-a' }, true],
    ['a users permission for others', { action: 'read_users', users: { users: 'team-*' } }, 'read_users', { name: 'root' }, false],
    ['a roles permission', { action: 'update_roles', roles: { role: '*', scope: 'all' } }, 'update_roles', { name: 'reader' }, true],
    ['the cluster permission', { action: 'read_cluster' }, 'read_cluster', {}, true],
  ])('%s', (_, permission, action, target, expected) => {
    expect(permission_allows(permission as Permission, action, target)).toBe(expected);
  });
});

describe('the reason an action is not allowed', () => {
  const reader: Role = { name: 'reader', permissions: [{ action: 'read_data', data: { collection: 'Article' } }, { action: 'read_collections', collections: { collection: '*' } }] };
  const tenant_admin: Role = { name: 'tenants', permissions: [{ action: 'create_tenants', tenants: { collection: 'Article', tenant: '*' } }] };

  it.each([
    [[reader], 'read_data', { collection: 'Article' }, ''],
    [[reader], 'update_data', { collection: 'Article' }, 'Your role may read objects of Article but not change them (update_data).'],
    [[reader], 'delete_data', { collection: 'Article' }, 'Your role may read objects of Article but not delete them (delete_data).'],
    [[reader], 'create_data', { collection: 'Article' }, 'Your role may read objects of Article but not add objects to it (create_data).'],
    [[reader], 'update_data', { collection: 'Book' }, 'Your role may not change objects of Book (update_data).'],
    [[reader], 'delete_collections', { collection: 'Article' }, 'Your role may not delete the collection Article (delete_collections).'],
    [[reader], 'create_collections', {}, 'Your role may not create collections (create_collections).'],
    [[reader, tenant_admin], 'create_tenants', { collection: 'Article' }, ''],
    [[reader, tenant_admin], 'delete_tenants', { collection: 'Article' }, 'Your roles may not delete tenants of Article (delete_tenants).'],
    [[], 'read_data', { collection: 'Article' }, 'Your role may not read objects of Article (read_data).'],
  ] as const)('%#: %s on %o', (roles, action, target, reason) => {
    expect(permit(roles, action, target)).toEqual({ allowed: reason === '', reason });
  });
});
