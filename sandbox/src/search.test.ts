import { describe, expect, it } from 'vitest';
import { Database } from './model.js';
import type { ClassDef, JsonObject, PropertyDef } from './model.js';
import { bm25Search, formatFloat32, hybridSearch, vectorSearch } from './search.js';

const K1 = 1.2;
const B = 0.75;

const textProp = (name: string): PropertyDef => ({
  name, dataType: ['text'], indexFilterable: true, indexRangeFilters: false, indexSearchable: true, tokenization: 'word',
});

function makeClass(name: string, options: { removals?: string[]; distance?: string } = {}): ClassDef {
  return {
    class: name,
    vectorizer: 'none',
    vectorIndexType: 'hnsw',
    properties: [textProp('title'), textProp('body'), { ...textProp('notes'), indexSearchable: false }],
    invertedIndexConfig: {
      bm25: { b: B, k1: K1 },
      stopwords: { preset: 'en', additions: null, removals: options.removals ?? null },
    },
    vectorIndexConfig: { distance: options.distance ?? 'cosine' },
    multiTenancyConfig: {},
    replicationConfig: {},
    shardingConfig: {},
  };
}

const id = (n: number) => `00000000-0000-0000-0000-00000000000${n}`;

function makeDb(cls: ClassDef, docs: Array<{ properties: JsonObject; vector?: number[] }>): Database {
  const db = new Database();
  db.addClass(cls);
  docs.forEach((doc, i) => {
    db.objectsOf(cls.class).set(id(i + 1), {
      class: cls.class, id: id(i + 1), creationTimeUnix: 1, lastUpdateTimeUnix: 1, ...doc,
    });
  });
  return db;
}

describe('bm25Search', () => {
  // Token counts: title 2, 2, 3, 1 (average 2); body 6, 7, 2, 1 (average 4).
  const docs = ([
    { title: 'Cat food', body: 'The best food for a cat', notes: 'cat cat cat' },
    { title: 'Dog toys', body: 'A dog likes toys and a cat' },
    { title: 'Cat and dog', body: 'Friends forever' },
    { title: 'Bird', body: 'Seeds' },
  ] as JsonObject[]).map((properties) => ({ properties }));
  const N = docs.length;
  const idf = (n: number) => Math.log(1 + (N - n + 0.5) / (n + 0.5));
  /** One term's BM25 contribution: tf occurrences in a property of `len` tokens. */
  const term = (n: number, tf: number, len: number, avg: number) =>
    (idf(n) * tf * (K1 + 1)) / (tf + K1 * (1 - B + (B * len) / avg));

  // "cat" is in 2 titles and 2 bodies, "food" in 1 title and 1 body, "the" in 1 body.
  it.each([
    {
      name: 'stopword "the" dropped, both properties summed',
      query: 'the cat food',
      expected: [
        [1, term(2, 1, 2, 2) + term(1, 1, 2, 2) + term(2, 1, 6, 4) + term(1, 1, 6, 4)],
        [3, term(2, 1, 3, 2)],
        [2, term(2, 1, 7, 4)],
      ],
    },
    {
      name: 'only the listed property',
      query: 'the cat food',
      properties: ['title'],
      expected: [
        [1, term(2, 1, 2, 2) + term(1, 1, 2, 2)],
        [3, term(2, 1, 3, 2)],
      ],
    },
    {
      name: '"the" removed from the stopwords counts',
      query: 'the food',
      removals: ['the'],
      expected: [[1, term(1, 1, 2, 2) + term(1, 1, 6, 4) + term(1, 1, 6, 4)]],
    },
    { name: 'only stopwords', query: 'the a', expected: [] },
  ])('$name', ({ query, properties, removals, expected }) => {
    const cls = makeClass('Doc', { removals });
    const hits = bm25Search(makeDb(cls, docs), cls, query, properties);
    expect(hits.map((h) => h.object.id)).toEqual(expected.map(([n]) => id(n!)));
    hits.forEach((h, i) => expect(h.score).toBeCloseTo(expected[i]![1]!, 12));
  });

  it('breaks score ties by id', () => {
    const cls = makeClass('Doc');
    const db = makeDb(cls, [{ properties: { title: 'same words' } }, { properties: { title: 'same words' } }]);
    expect(bm25Search(db, cls, 'same').map((h) => h.object.id)).toEqual([id(1), id(2)]);
  });
});

describe('vectorSearch', () => {
  // Cosine distances to [1, 0]: 0, 1 - 1/√2, 1, 2 (certainties 1, 0.854, 0.5, 0).
  const cls = makeClass('Vec');
  const db = makeDb(cls, [
    { properties: {}, vector: [-1, 0] },
    { properties: {}, vector: [0, 1] },
    { properties: {}, vector: [1, 1] },
    { properties: {}, vector: [1, 0] },
    { properties: {} },
  ]);

  it.each([
    [{}, [4, 3, 2, 1]],
    [{ certainty: 0.85 }, [4, 3]],
    [{ certainty: 0.5 }, [4, 3, 2]],
    [{ distance: 0.3 }, [4, 3]],
  ])('limits %j', (limits, expected) => {
    const hits = vectorSearch(db, cls, [1, 0], limits);
    expect(hits.map((h) => h.object.id)).toEqual(expected.map(id));
    for (const h of hits) expect(h.certainty).toBeCloseTo(1 - h.distance / 2, 12);
  });

  it('rejects a certainty on a non-cosine index', () => {
    const l2 = makeClass('Vec', { distance: 'l2-squared' });
    expect(() => vectorSearch(db, l2, [1, 0], { certainty: 0.5 })).toThrow(
      "can't compute and return certainty when vector index is configured with l2-squared distance",
    );
  });
});

describe('hybridSearch', () => {
  const cls = makeClass('Doc');
  // Keyword order for "apple": 1 (short title) before 2; vector order to [1, 0]: 3, 2, 1.
  const db = makeDb(cls, [
    { properties: { title: 'apple' }, vector: [0, 1] },
    { properties: { title: 'apple banana cherry' }, vector: [1, 1] },
    { properties: { title: 'banana' }, vector: [1, 0] },
  ]);
  const ids = (alpha: number) => hybridSearch(db, cls, 'apple', alpha, [1, 0]).map((h) => h.object.id);

  it('with alpha 0 ranks like bm25 and with alpha 1 like the vector search', () => {
    expect(ids(0)).toEqual(bm25Search(db, cls, 'apple').map((h) => h.object.id));
    expect(ids(1)).toEqual(vectorSearch(db, cls, [1, 0]).map((h) => h.object.id));
    expect(ids(0)).toEqual([id(1), id(2)]);
    expect(ids(1)).toEqual([id(3), id(2), id(1)]);
  });

  it('fuses min-max normalised scores', () => {
    // Keyword: 1 → 1, 2 → 0. Vector distances 1, 1 - 1/√2, 0 → 0, 1/√2, 1.
    const scores = Object.fromEntries(hybridSearch(db, cls, 'apple', 0.25, [1, 0]).map((h) => [h.object.id, h.score]));
    expect(scores[id(1)]).toBeCloseTo(0.75, 6);
    expect(scores[id(2)]).toBeCloseTo(0.25 * Math.SQRT1_2, 6);
    expect(scores[id(3)]).toBeCloseTo(0.25, 6);
    // A list with a single result normalises to 1.
    expect(hybridSearch(db, cls, 'cherry', 0.25, undefined).map((h) => h.score)).toEqual([0.75]);
  });

  it('ranked fusion gives the i-th hit of each list its weight / (i + 60)', () => {
    // Keyword: 1, 2. Vector: 3, 2, 1.
    const hits = hybridSearch(db, cls, 'apple', 0.25, [1, 0], undefined, 'ranked');
    const scores = Object.fromEntries(hits.map((h) => [h.object.id, h.score]));
    expect(scores[id(1)]).toBeCloseTo(0.75 / 60 + 0.25 / 62, 6);
    expect(scores[id(2)]).toBeCloseTo(0.75 / 61 + 0.25 / 61, 6);
    expect(scores[id(3)]).toBeCloseTo(0.25 / 60, 6);
    expect(hits[0]!.explainScore.split('\n')).toHaveLength(2);
  });
});

describe('formatFloat32', () => {
  it.each([
    [0.57536417, '0.5753642'],
    [0, '0'],
    [1.25, '1.25'],
    [0.1, '0.1'],
    [1 / 3, '0.33333334'],
    [1e-7, '0.0000001'],
    [-2.5e-10, '-0.00000000025'],
    [16777217, '16777216'],
    [123456.789, '123456.79'],
    [3.4e38, '340000000000000000000000000000000000000'],
  ])('%d → %s', (x, expected) => {
    expect(formatFloat32(x)).toBe(expected);
  });
});
