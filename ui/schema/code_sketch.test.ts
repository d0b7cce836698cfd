import { describe, expect, it } from 'vitest';
import { read_json } from '../transport/json.ts';
import type { CollectionDefinition } from '../database/records.ts';
import { client_data_type, client_vectorizer, generate_code_sketch, normalize_index_type } from './code_sketch.ts';

const lines = (collection: CollectionDefinition) => generate_code_sketch(collection).split('\n');

describe('generate_code_sketch', () => {
  it('the worked example: Article without vectorizer or index settings, one text property', () => {
    const sketch = generate_code_sketch({
      class: 'Article',
      properties: [{ name: 'title', dataType: ['text'], indexFilterable: true, indexSearchable: true, indexRangeFilters: false }],
    });
    expect(sketch).toBe(
      [
        'await client.collections.create({',
        "  name: 'Article',",
        '  vectorizers: vectors.none({',
        '    vectorIndexConfig: configure.vectorIndex.hnsw({',
        "      distanceMetric: 'cosine',",
        '    }),',
        '  }),',
        '  invertedIndex: configure.invertedIndex({',
        '    bm25: {',
        '      b: 0.75,',
        '      k1: 1.2,',
        '    },',
        '    indexNullState: false,',
        '    indexPropertyLength: false,',
        '    indexTimestamps: false,',
        '  }),',
        '  properties: [',
        '    {',
        "      name: 'title',",
        '      dataType: dataType.TEXT,',
        '      indexFilterable: true,',
        '      indexSearchable: true,',
        '      indexRangeFilters: false,',
        '    }',
        '  ],',
        '});',
      ].join('\n'),
    );
    expect(sketch.endsWith('\n')).toBe(false);
  });

  it.each([
    ['missing', { class: 'Empty' }],
    ['empty', { class: 'Empty', properties: [] }],
    ['not a list', { class: 'Empty', properties: { title: { dataType: ['text'] } } }],
  ])('a collection whose properties are %s has 20 lines, line 18 holding the placeholder', (_, collection) => {
    const sketch = lines(collection);
    expect(sketch).toHaveLength(20);
    expect(sketch[17]).toBe('    // Add properties here');
    expect(sketch.slice(16, 20)).toEqual(['  properties: [', '    // Add properties here', '  ],', '});']);
  });

  it.each([
    ['text2vec-openai', 'vectors.text2VecOpenAI'],
    ['text2vec-transformers', 'vectors.none'],
    ['Text2vec-OpenAI', 'vectors.none'],
    ['none', 'vectors.none'],
    [undefined, 'vectors.none'],
    [42, 'vectors.none'],
  ])('vectorizer %j gives %s', (vectorizer, call) => {
    expect(lines({ class: 'A', vectorizer })[2]).toBe(`  vectorizers: ${call}({`);
  });

  it.each([
    [{}, 'cosine'],
    [{ distance: null }, 'cosine'],
    [{ distance: 'dot' }, 'dot'],
    [{ distance: '' }, ''],
    [[{ distance: 'dot' }], 'cosine'],
    ['l2-squared', 'cosine'],
  ])('vectorIndexConfig %j gives the distance %j', (config, distance) => {
    expect(lines({ class: 'A', vectorIndexConfig: config })[4]).toBe(`      distanceMetric: '${distance}',`);
  });

  it.each([
    ['no inverted index configuration', undefined, ['0.75', '1.2']],
    ['no bm25', {}, ['0.75', '1.2']],
    ['b 1 and k1 2.5', { bm25: { b: 1, k1: 2.5 } }, ['1', '2.5']],
    ['nulls', { bm25: { b: null, k1: null } }, ['0.75', '1.2']],
    ['zeros', { bm25: { b: 0, k1: 0 } }, ['0', '0']],
    ['a bm25 that is a text', { bm25: 'fast' }, ['0.75', '1.2']],
    ['a bm25 that is a list', { bm25: [1, 2] }, ['0.75', '1.2']],
    ['texts', { bm25: { b: '0.5', k1: 'x' } }, ['0.5', 'x']],
  ])('bm25 values: %s', (_, inverted, [b, k1]) => {
    expect(lines({ class: 'A', invertedIndexConfig: inverted }).slice(9, 11)).toEqual([`      b: ${b},`, `      k1: ${k1},`]);
  });

  it('a stored 1.0 is written 1, read from the reply text', () => {
    const collection = read_json('{"class":"A","invertedIndexConfig":{"bm25":{"b":1.0,"k1":1.20}}}') as CollectionDefinition;
    expect(lines(collection).slice(9, 11)).toEqual(['      b: 1,', '      k1: 1.2,']);
  });

  it.each([
    [{}, ['false', 'false', 'false']],
    [{ indexNullState: true, indexPropertyLength: false, indexTimestamps: null }, ['true', 'false', 'false']],
    [{ indexNullState: 'yes', indexPropertyLength: 1, indexTimestamps: true }, ['yes', '1', 'true']],
  ])('metadata switches of %j', (inverted, [nulls, lengths, timestamps]) => {
    expect(lines({ class: 'A', invertedIndexConfig: inverted }).slice(12, 15)).toEqual([
      `    indexNullState: ${nulls},`,
      `    indexPropertyLength: ${lengths},`,
      `    indexTimestamps: ${timestamps},`,
    ]);
  });

  it('property blocks are joined by a comma: every closing line but the last ends with one', () => {
    const sketch = lines({
      class: 'Movie',
      properties: [
        { name: 'title', dataType: ['text'] },
        { name: 'year', dataType: ['int'], indexRangeFilters: true },
        { name: 'tags', dataType: ['text[]'], indexFilterable: false, indexSearchable: false },
      ],
    });
    expect(sketch.slice(17, -2)).toEqual([
      '    {',
      "      name: 'title',",
      '      dataType: dataType.TEXT,',
      '      indexFilterable: true,',
      '      indexSearchable: true,',
      '    },',
      '    {',
      "      name: 'year',",
      '      dataType: dataType.INT,',
      '      indexFilterable: true,',
      '      indexSearchable: true,',
      '      indexRangeFilters: true,',
      '    },',
      '    {',
      "      name: 'tags',",
      '      dataType: dataType.TEXT_ARRAY,',
      '      indexFilterable: false,',
      '      indexSearchable: false,',
      '    }',
    ]);
  });

  it.each([
    ['no indexRangeFilters member: six lines', {}, null],
    ['indexRangeFilters false: seven lines', { indexRangeFilters: false }, 'false'],
    ['indexRangeFilters true', { indexRangeFilters: true }, 'true'],
    ['an explicit null', { indexRangeFilters: null }, 'null'],
  ])('%s', (_, extra, value) => {
    const sketch = lines({ class: 'A', properties: [{ name: 'n', dataType: ['int'], ...extra }] });
    const block = sketch.slice(17, -2);
    expect(block).toHaveLength(value === null ? 6 : 7);
    if (value !== null) expect(block[5]).toBe(`      indexRangeFilters: ${value},`);
    expect(block.at(-1)).toBe('    }');
  });

  it.each([
    ['indexFilterable and indexSearchable missing', {}, ['true', 'true']],
    ['explicit false', { indexFilterable: false, indexSearchable: false }, ['false', 'false']],
    ['null, 0 and texts count as true', { indexFilterable: null, indexSearchable: 0 }, ['true', 'true']],
  ])('flags: %s', (_, extra, [filterable, searchable]) => {
    const block = lines({ class: 'A', properties: [{ name: 'n', dataType: ['text'], ...extra }] }).slice(17, -2);
    expect(block.slice(3, 5)).toEqual([`      indexFilterable: ${filterable},`, `      indexSearchable: ${searchable},`]);
  });

  it('inserts names as they are, without quoting or escaping', () => {
    const sketch = lines({ class: "It's", properties: [{ name: 'a\'b', dataType: ['text'] }] });
    expect(sketch[1]).toBe("  name: 'It's',");
    expect(sketch[18]).toBe("      name: 'a'b',");
  });

  it('odd definitions give a sketch with fallbacks instead of failing', () => {
    const odd = {
      class: 7,
      vectorizer: ['text2vec-openai'],
      vectorIndexType: { type: 'flat' },
      vectorIndexConfig: [1, 2],
      invertedIndexConfig: 'on',
      properties: [null, 'title', { name: 5, dataType: 'text' }, { name: { x: 1 }, dataType: [null] }],
    };
    const sketch = lines(odd);
    expect(sketch[1]).toBe("  name: '7',");
    expect(sketch.slice(2, 5)).toEqual(['  vectorizers: vectors.none({', '    vectorIndexConfig: configure.vectorIndex.hnsw({', "      distanceMetric: 'cosine',"]);
    const names = sketch.filter((line) => line.startsWith('      name: '));
    expect(names).toEqual(["      name: '',", "      name: '',", "      name: '5',", `      name: '{"x":1}',`]);
    expect(sketch.filter((line) => line.startsWith('      dataType: '))).toEqual(Array(4).fill('      dataType: dataType.TEXT,'));
  });
});

describe('normalize_index_type', () => {
  it.each([
    ['hnsw', 'hnsw'],
    ['HNSW', 'hnsw'],
    ['Flat', 'flat'],
    ['flat', 'flat'],
    ['DYNAMIC', 'dynamic'],
    ['dynamic', 'dynamic'],
    ['ivf', 'hnsw'],
    [' flat', 'hnsw'],
    ['', 'hnsw'],
    [undefined, 'hnsw'],
    [null, 'hnsw'],
    [3, 'hnsw'],
  ])('%j gives %s', (value, expected) => {
    expect(normalize_index_type(value)).toBe(expected);
  });

  it('is what line 4 of the sketch writes', () => {
    expect(lines({ class: 'A', vectorIndexType: 'Dynamic' })[3]).toBe('    vectorIndexConfig: configure.vectorIndex.dynamic({');
  });
});

describe('client_data_type', () => {
  it.each([
    [['text'], 'dataType.TEXT'],
    [['text[]'], 'dataType.TEXT_ARRAY'],
    [['int'], 'dataType.INT'],
    [['int[]'], 'dataType.INT_ARRAY'],
    [['number'], 'dataType.NUMBER'],
    [['number[]'], 'dataType.NUMBER_ARRAY'],
    [['boolean'], 'dataType.BOOL'],
    [['boolean[]'], 'dataType.BOOL_ARRAY'],
    [['date'], 'dataType.DATE'],
    [['date[]'], 'dataType.DATE_ARRAY'],
    [['object'], 'dataType.OBJECT'],
    [['object[]'], 'dataType.OBJECT_ARRAY'],
    [['TEXT'], 'dataType.TEXT'],
    [['Boolean[]'], 'dataType.BOOL_ARRAY'],
    [['uuid'], "'uuid'"],
    [['uuid[]'], "'uuid[]'"],
    [['geoCoordinates'], "'geocoordinates'"],
    [['phoneNumber'], "'phonenumber'"],
    [['blob'], "'blob'"],
    [['Article'], "'article'"],
    [['Article', 'Movie'], "'article'"],
    [['int', 'text'], 'dataType.INT'],
    [['string'], "'string'"],
    [['text[][]'], "'text[][]'"],
    [['[]'], "'[]'"],
    [[], 'dataType.TEXT'],
    [[null], 'dataType.TEXT'],
    [undefined, 'dataType.TEXT'],
    [null, 'dataType.TEXT'],
    ['int', 'dataType.TEXT'],
  ])('%j gives %s', (data_type, expected) => {
    expect(client_data_type(data_type)).toBe(expected);
  });

  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])('a type named like a member of every object (%s) is no constant', (name) => {
    expect(client_data_type([name])).toBe(`'${name.toLowerCase()}'`);
  });
});

describe('the sketch of today\'s collections', () => {
  it('writes one vectorizer entry per named vector, and the multi-tenancy setting', () => {
    const sketch = generate_code_sketch({
      class: 'Recipe',
      multiTenancyConfig: { enabled: true },
      vectorConfig: {
        title: { vectorizer: { 'text2vec-transformers': {} }, vectorIndexType: 'hnsw', vectorIndexConfig: { distance: 'cosine' } },
        own: { vectorizer: { none: {} }, vectorIndexType: 'flat', vectorIndexConfig: { distance: 'dot' } },
      },
      properties: [],
    });
    expect(sketch.split('\n').slice(0, 17)).toEqual([
      'await client.collections.create({',
      "  name: 'Recipe',",
      '  vectorizers: [',
      '    vectors.text2VecTransformers({',
      "      name: 'title',",
      '      vectorIndexConfig: configure.vectorIndex.hnsw({',
      "        distanceMetric: 'cosine',",
      '      }),',
      '    }),',
      '    vectors.none({',
      "      name: 'own',",
      '      vectorIndexConfig: configure.vectorIndex.flat({',
      "        distanceMetric: 'dot',",
      '      }),',
      '    })',
      '  ],',
      '  multiTenancy: configure.multiTenancy({ enabled: true }),',
    ]);
  });

  it.each([
    ['text2vec-openai', 'text2VecOpenAI'],
    ['text2vec-cohere', 'text2VecCohere'],
    ['text2vec-model2vec', 'text2VecModel2vec'],
    ['none', 'none'],
    ['multi2vec-clip', 'none'],
  ])('module %s is vectors.%s', (module, name) => {
    expect(client_vectorizer(module)).toBe(name);
  });
});
