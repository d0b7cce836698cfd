import { describe, expect, it } from 'vitest';
import {
  editor_tenancy,
  import_tenancy_problem,
  NO_IMPORT_TENANCY,
  NO_ROW_TENANT_MESSAGE,
  NO_TENANT_COLUMN_MESSAGE,
  NO_TENANT_NAME_MESSAGE,
  row_tenants,
  rows_with_tenants,
  tenancy_config,
  tenancy_support,
  version_at_least,
  with_editor_tenancy,
  type ImportTenancy,
} from './multi_tenancy.ts';
import { make_row, row_names } from './rows.ts';

const ALL = { auto_creation: true, auto_activation: true };

describe('the settings a server knows', () => {
  it.each([
    ['1.25.2', '1.25.2', true],
    ['1.25.1', '1.25.2', false],
    ['1.24.26', '1.25.0', false],
    ['1.39.3', '1.25.2', true],
    ['2.0.0', '1.25.2', true],
    ['v1.25.0-rc.1', '1.25.0', true],
    ['1.25', '1.25.2', false],
    ['', '1.25.2', true],
    ['unknown', '1.25.2', true],
  ])('%j is at least %s: %s', (version, since, expected) => expect(version_at_least(version, since)).toBe(expected));

  it.each([
    ['1.24.9', { auto_creation: false, auto_activation: false }],
    ['1.25.1', { auto_creation: true, auto_activation: false }],
    ['1.39.3', ALL],
  ])('a %s server', (version, support) => expect(tenancy_support(version)).toEqual(support));

  it.each([
    [{ enabled: false, auto_creation: true, auto_activation: true }, ALL, { enabled: false }],
    [{ enabled: true, auto_creation: true, auto_activation: false }, ALL, { enabled: true, autoTenantCreation: true, autoTenantActivation: false }],
    [{ enabled: true, auto_creation: true, auto_activation: true }, { auto_creation: true, auto_activation: false }, { enabled: true, autoTenantCreation: true }],
    [{ enabled: true, auto_creation: true, auto_activation: true }, { auto_creation: false, auto_activation: false }, { enabled: true }],
  ])('the config of %j on a server knowing %j', (choice, support, config) => expect(tenancy_config(choice, support)).toEqual(config));
});

describe('the schema editor', () => {
  const text = '{\n  "class": "Doc",\n  "properties": []\n}';

  it('writes the settings into the definition, keeping its members in order, and reads them back', () => {
    const on = with_editor_tenancy(text, { enabled: true, auto_creation: true, auto_activation: false }, ALL);
    expect(JSON.parse(on)).toEqual({ class: 'Doc', properties: [], multiTenancyConfig: { enabled: true, autoTenantCreation: true, autoTenantActivation: false } });
    expect(editor_tenancy(on)).toEqual({ enabled: true, auto_creation: true, auto_activation: false });
    const moved = with_editor_tenancy('{"multiTenancyConfig": {"enabled": true}, "class": "Doc"}', { enabled: true, auto_creation: false, auto_activation: true }, ALL);
    expect(Object.keys(JSON.parse(moved))).toEqual(['class', 'multiTenancyConfig']);
  });

  it('switching multi-tenancy off takes the whole config out (the server refuses automatic settings without it)', () => {
    const on = with_editor_tenancy(text, { enabled: true, auto_creation: true, auto_activation: true }, ALL);
    const off = with_editor_tenancy(on, { enabled: false, auto_creation: true, auto_activation: true }, ALL);
    expect(JSON.parse(off)).toEqual({ class: 'Doc', properties: [] });
    expect(editor_tenancy(off)).toEqual({ enabled: false, auto_creation: false, auto_activation: false });
  });

  it.each(['{ "class": ', '[1, 2]', 'null', ''])('a text that is no definition (%j) is left as it is and offers no settings', (other) => {
    expect(with_editor_tenancy(other, { enabled: true, auto_creation: false, auto_activation: false }, ALL)).toBe(other);
    expect(editor_tenancy(other)).toBeNull();
  });
});

describe('the tenant of each imported row', () => {
  const by_column: ImportTenancy = { ...NO_IMPORT_TENANCY, enabled: true, source: 'column', column: ' customer ' };
  const one: ImportTenancy = { ...NO_IMPORT_TENANCY, enabled: true, source: 'one', tenant: ' acme ' };

  it('a tenant column is taken out of the properties and names each row its tenant', () => {
    const rows = [make_row([['title', 'a'], ['customer', 'acme'], ['2024', 1]]), { title: 'b', customer: 7 }, { title: 'c', customer: '' }, { title: 'd' }];
    const wrapped = rows_with_tenants(rows, by_column, 'Orders');
    expect(wrapped).toEqual([
      { class: 'Orders', tenant: 'acme', properties: { title: 'a', 2024: 1 } },
      { class: 'Orders', tenant: '7', properties: { title: 'b' } },
      { class: 'Orders', properties: { title: 'c' } },
      { class: 'Orders', properties: { title: 'd' } },
    ]);
    expect(row_names(wrapped[0]!.properties as object)).toEqual(['title', '2024']);
    expect(row_tenants(wrapped)).toEqual(['acme', '7']);
  });

  it('one tenant for all rows; a wrapped row keeps its id and vector but not its own class or tenant', () => {
    const rows = [{ class: 'Old', id: 'x', tenant: 'other', properties: { title: 'a' }, vector: [1] }, { title: 'b' }];
    expect(rows_with_tenants(rows, one, 'Orders')).toEqual([
      { class: 'Orders', id: 'x', vector: [1], tenant: 'acme', properties: { title: 'a' } },
      { class: 'Orders', tenant: 'acme', properties: { title: 'b' } },
    ]);
  });

  it('without multi-tenancy the rows stay as they are', () => {
    const rows = [{ title: 'a', customer: 'acme' }];
    expect(rows_with_tenants(rows, { ...by_column, enabled: false }, 'Orders')).toEqual(rows);
  });

  it.each([
    [by_column, [{ title: 'a', customer: 'y' }, { title: 'b', customer: 'x' }], null],
    [by_column, [{ title: 'a', customer: 'y' }, { title: 'b', customer: ' ' }], NO_ROW_TENANT_MESSAGE(2, 'customer')],
    [by_column, [{ title: 'a' }, { title: 'b', customer: 'x' }], NO_ROW_TENANT_MESSAGE(1, 'customer')],
    [by_column, [{ title: 'a' }], NO_TENANT_COLUMN_MESSAGE('customer')],
    [one, [{ title: 'a' }], null],
    [{ ...one, tenant: '  ' }, [{ title: 'a' }], NO_TENANT_NAME_MESSAGE],
    [{ ...one, enabled: false, tenant: '' }, [{ title: 'a' }], null],
  ])('the rows cannot go to a tenant: %j %j', (tenancy, rows, problem) => expect(import_tenancy_problem(tenancy, rows)).toBe(problem));
});
