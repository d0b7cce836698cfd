import { describe, expect, it } from 'vitest';
import { insert_request } from '../insert/operations.ts';
import { count_query, search_argument, search_query, search_target } from '../objects/search.ts';
import { default_graphql_query } from '../query/default_query.ts';
import { listing_path, object_path, references_path, tenants_path, with_consistency } from './paths.ts';
import { counts_query, tenant_argument } from './queries.ts';
import { read_counts, read_meta, read_tenants } from './replies.ts';

const TICKET = { class: 'Ticket', multiTenancyConfig: { enabled: true }, properties: [{ name: 'subject', dataType: ['text'] }] };

describe('the tenant argument in each query text', () => {
  it.each([
    ['no tenant: the query reads as before', '', 'Ticket(bm25: {query: "x"}, limit: 10) {', 'Ticket(limit: 5) {', 'c0: Ticket { meta { count } }'],
    ['a tenant leads the arguments', 'acme', 'Ticket(tenant: "acme", bm25: {query: "x"}, limit: 10) {', 'Ticket(tenant: "acme", limit: 5) {', 'c0: Ticket(tenant: "acme") { meta { count } }'],
    ['quotes and backslashes are escaped', 'a"b\\c', 'Ticket(tenant: "a\\"b\\\\c", bm25', 'Ticket(tenant: "a\\"b\\\\c", limit: 5) {', 'c0: Ticket(tenant: "a\\"b\\\\c") { meta'],
  ])('%s', (_label, tenant, search, console_query, count) => {
    expect(search_query('Ticket', search_argument('keyword', 'x', null), 10, ['subject'], tenant)).toContain(search);
    expect(default_graphql_query(TICKET, tenant)).toContain(console_query);
    expect(counts_query([tenant === '' ? { collection: 'Ticket' } : { collection: 'Ticket', tenant }])).toContain(count);
  });

  it('the counting query asks every target under its own alias, a collection once per tenant', () => {
    expect(counts_query([{ collection: 'Article' }, { collection: 'Ticket', tenant: 'a' }, { collection: 'Ticket', tenant: 'b' }])).toBe(
      '{ Aggregate { c0: Article { meta { count } } c1: Ticket(tenant: "a") { meta { count } } c2: Ticket(tenant: "b") { meta { count } } } }',
    );
    expect(tenant_argument('')).toBe('');
    expect(count_query('Ticket', '{path: ["x"]}', 'acme')).toBe('{ Aggregate { Ticket(tenant: "acme", where: {path: ["x"]}) { meta { count } } } }');
    expect(count_query('Ticket', null)).toBe('{ Aggregate { Ticket { meta { count } } } }');
  });

  it.each([
    ['semantic', 'title', 'nearText: {concepts: ["q"], certainty: 0.7, targetVectors: ["title"]}'],
    ['hybrid', 'title', 'hybrid: {query: "q", alpha: 0.5, targetVectors: ["title"]}'],
    ['semantic', '', 'nearText: {concepts: ["q"], certainty: 0.7}'],
    ['keyword', 'ignored', 'bm25: {query: "q"}'],
  ] as const)('%s search with target %j', (mode, target, expected) => {
    expect(search_argument(mode, 'q', { certainty: 0.7 }, target)).toBe(expected);
  });

  it.each([
    ['a legacy collection needs no target', { class: 'C', vectorizer: 'text2vec-openai' }, 'x', ''],
    ['one named vector: the server uses it', { class: 'C', vectorConfig: { a: { vectorizer: { 'text2vec-openai': {} } } } }, '', ''],
    ['two: the chosen text vector', { class: 'C', vectorConfig: { a: { vectorizer: { 'text2vec-openai': {} } }, b: { vectorizer: { 'text2vec-openai': {} } } } }, 'b', 'b'],
    ['two: the first text vector by default', { class: 'C', vectorConfig: { a: { vectorizer: { 'text2vec-openai': {} } }, b: { vectorizer: { 'text2vec-openai': {} } } } }, '', 'a'],
    ['a vector without a text vectorizer is never the target', { class: 'C', vectorConfig: { own: { vectorizer: { none: {} } }, b: { vectorizer: { 'text2vec-openai': {} } } } }, 'own', 'b'],
  ])('target vector: %s', (_label, collection, chosen, expected) => {
    expect(search_target(collection, chosen)).toBe(expected);
  });
});

describe('the tenant in addresses and bodies', () => {
  it('addresses carry the tenant as a query value', () => {
    expect(listing_path('Ticket', 10, { tenant: 'a b' })).toBe('/v1/objects?class=Ticket&limit=10&tenant=a%20b');
    expect(listing_path('Ticket', 10, { after: 'x', tenant: 'acme' })).toBe('/v1/objects?class=Ticket&limit=10&after=x&tenant=acme');
    expect(listing_path('Ticket', 10)).toBe('/v1/objects?class=Ticket&limit=10');
    expect(object_path('Ticket', 'id-1', 'acme')).toBe('/v1/objects/Ticket/id-1?tenant=acme');
    expect(object_path('Ticket', 'id-1')).toBe('/v1/objects/Ticket/id-1');
    expect(tenants_path('Ticket')).toBe('/v1/schema/Ticket/tenants');
  });

  it.each([
    ['', '', '/v1/objects/Ticket/id-1'],
    ['acme', 'ALL', '/v1/objects/Ticket/id-1?tenant=acme&consistency_level=ALL'],
    ['', 'ONE', '/v1/objects/Ticket/id-1?consistency_level=ONE'],
  ])('an object call names tenant %j and consistency level %j as query values', (tenant, level, path) => {
    expect(object_path('Ticket', 'id-1', tenant, level)).toBe(path);
    expect(references_path('Ticket', 'id-1', 'author', tenant, level)).toBe(path.replace('id-1', 'id-1/references/author'));
    expect(with_consistency('/v1/batch/objects', level)).toBe(level === '' ? '/v1/batch/objects' : `/v1/batch/objects?consistency_level=${level}`);
    expect(with_consistency('/v1/objects?x=1', level)).toBe(level === '' ? '/v1/objects?x=1' : `/v1/objects?x=1&consistency_level=${level}`);
  });

  it.each([
    ['object from properties', 'object', { subject: 'x' }, { class: 'Ticket', properties: { subject: 'x' }, tenant: 'acme' }],
    ['complete object', 'object', { class: 'Ticket', properties: {} }, { class: 'Ticket', properties: {}, tenant: 'acme' }],
    ['an object naming its own tenant keeps it', 'object', { class: 'Ticket', tenant: 'b', properties: {} }, { class: 'Ticket', tenant: 'b', properties: {} }],
    ['an object of another collection is left alone', 'object', { class: 'Other', properties: {} }, { class: 'Other', properties: {} }],
    ['batch list', 'batch', [{ subject: 'x' }, { class: 'Other', properties: {} }], { objects: [{ class: 'Ticket', properties: { subject: 'x' }, tenant: 'acme' }, { class: 'Other', properties: {} }] }],
    ['batch document', 'batch', { objects: [{ class: 'Ticket', properties: {} }] }, { objects: [{ class: 'Ticket', properties: {}, tenant: 'acme' }] }],
  ] as const)('insert: %s', (_label, mode, document, body) => {
    expect(insert_request(mode, document, 'Ticket', 'acme').body).toEqual(body);
    expect(JSON.stringify(insert_request(mode, document, 'Ticket').body)).not.toContain('"tenant":"acme"');
  });
});

describe('reading the replies', () => {
  it('tenants: sorted by name, active under the old and the new names', () => {
    const list = read_tenants([
      { name: 'b', activityStatus: 'COLD' },
      { name: 'a', activityStatus: 'HOT' },
      { name: 'c', activityStatus: 'ACTIVE' },
      { name: 'd', activityStatus: 'OFFLOADED' },
      { name: 'e' },
    ]);
    expect(list.map((t) => [t.name, t.active])).toEqual([['a', true], ['b', false], ['c', true], ['d', false], ['e', true]]);
    expect(() => read_tenants([{ activityStatus: 'HOT' }])).toThrow('Unexpected reply from Weaviate: tenant 1 has no name.');
    expect(() => read_tenants({})).toThrow('the tenant list is not a list');
  });

  it('meta: the version and the sorted module names', () => {
    expect(read_meta({ version: '1.39.3', modules: { b: {}, a: {} } })).toEqual({ version: '1.39.3', modules: ['a', 'b'] });
    expect(read_meta({ modules: null })).toEqual({ version: '', modules: [] });
  });

  it('counts: a failed or odd target reads as blank, the others as numbers', () => {
    const document = { data: { Aggregate: { c0: [{ meta: { count: 4 } }], c1: null, c2: [{ meta: { count: 'x' } }], c3: [] } }, errors: [{ message: 'tenant not active' }] };
    expect(read_counts(document, ['c0', 'c1', 'c2', 'c3', 'c4'])).toEqual([4, null, null, null, null]);
    expect(read_counts({ errors: [] }, ['c0'])).toEqual([null]);
  });
});
