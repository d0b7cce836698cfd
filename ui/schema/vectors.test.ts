import { describe, expect, test } from 'vitest';
import type { CollectionDefinition } from '../database/records.ts';
import { is_multi_tenant, named_vectors, text_vectors } from './vectors.ts';

const hnsw = (extra: object = {}) => ({ distance: 'cosine', pq: { enabled: false }, ...extra });

describe('reading vectorConfig', () => {
  const cases: [label: string, config: unknown, expected: object[]][] = [
    ['none: a legacy collection', undefined, []],
    [
      'one vector',
      { default: { vectorizer: { 'text2vec-openai': { model: 'x' } }, vectorIndexType: 'hnsw', vectorIndexConfig: hnsw() } },
      [{ name: 'default', vectorizer: 'text2vec-openai', index_type: 'hnsw', distance: 'cosine', quantizer: 'none' }],
    ],
    [
      'two vectors, in their order, with their own index, distance and quantizer',
      {
        title: { vectorizer: { 'text2vec-transformers': {} }, vectorIndexType: 'flat', vectorIndexConfig: { distance: 'dot', bq: { enabled: true } } },
        own: { vectorizer: { none: {} }, vectorIndexType: 'hnsw', vectorIndexConfig: hnsw({ distance: 'l2-squared', pq: { enabled: true } }) },
      },
      [
        { name: 'title', vectorizer: 'text2vec-transformers', index_type: 'flat', distance: 'dot', quantizer: 'BQ' },
        { name: 'own', vectorizer: 'none', index_type: 'hnsw', distance: 'l2-squared', quantizer: 'PQ' },
      ],
    ],
    [
      'odd shapes: missing members take the defaults, a module name as text is read, entries that are not objects are left out',
      { bare: {}, named: { vectorizer: 'text2vec-cohere' }, listed: { vectorizer: [1], vectorIndexType: 7 }, text: 'x', nothing: null, '': {} },
      [
        { name: 'bare', vectorizer: 'none', index_type: 'hnsw', distance: 'cosine', quantizer: 'none' },
        { name: 'named', vectorizer: 'text2vec-cohere', index_type: 'hnsw', distance: 'cosine', quantizer: 'none' },
        { name: 'listed', vectorizer: 'none', index_type: 'hnsw', distance: 'cosine', quantizer: 'none' },
      ],
    ],
    ['odd shapes: a list or a text instead of an object', ['default'], []],
    ['odd shapes: null', null, []],
  ];
  test.each(cases)('%s', (_label, config, expected) => {
    const collection: CollectionDefinition = { class: 'C', vectorConfig: config };
    expect(named_vectors(collection).map(({ index_config: _, ...rest }) => rest)).toEqual(expected);
  });

  test('only vectors with a text vectorizer can be targeted by text searches', () => {
    const collection = { class: 'C', vectorConfig: { a: { vectorizer: { none: {} } }, b: { vectorizer: { 'text2vec-openai': {} } } } };
    expect(text_vectors(collection).map((v) => v.name)).toEqual(['b']);
  });

  test.each([
    [{ enabled: true }, true],
    [{ enabled: false }, false],
    [{ enabled: 'true' }, false],
    [undefined, false],
    [[true], false],
  ])('multiTenancyConfig %j is multi-tenant: %s', (config, expected) => {
    expect(is_multi_tenant({ class: 'C', multiTenancyConfig: config })).toBe(expected);
  });
});
