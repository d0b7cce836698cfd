import { listing_path, object_path } from '../database/paths.ts';
import { describe, expect, it } from 'vitest';
import { initial_state } from '../workbench_state.ts';
import {
  cursor_query, effective_search_mode, escape_graphql_text, has_usable_vectorizer, list_query, listed_values, merge_properties, page_query, search_argument, search_fields, search_query,
  vector_limit, type ListQuery,
} from './search.ts';
import { current_collection } from '../state/derived.ts';
import { is_text_vectorizer } from '../schema/vectors.ts';

describe('search_fields', () => {
  const prop = (name: unknown, dataType?: unknown, extra: object = {}) => ({ name, ...(dataType === undefined ? {} : { dataType }), ...extra });

  it.each([
    ['every property, past eight', Array.from({ length: 10 }, (_, i) => prop(`p${i}`, ['text'])), Array.from({ length: 10 }, (_, i) => `p${i}`)],
    ['objects ask for their sub-fields at every depth, references for the ids they point to', [
      prop('address', ['object'], {
        nestedProperties: [prop('street', ['text']), prop('geo', ['object'], { nestedProperties: [prop('lat', ['number'])] }), prop('tags', ['text[]'])],
      }),
      prop('stops', ['object[]'], { nestedProperties: [prop('name', ['text'])] }),
      prop('author', ['Person']),
      prop('related', ['Article', 'Person']),
      prop('title', ['text']),
    ], [
      'address { street geo { lat } tags }',
      'stops { name }',
      'author { ... on Person { __typename _additional { id } } }',
      'related { ... on Article { __typename _additional { id } } ... on Person { __typename _additional { id } } }',
      'title',
    ]],
    ['an object without sub-properties, and properties without a name or a type, cannot be asked', [
      prop('a', ['object']), prop('b', ['object[]'], { nestedProperties: [] }), prop('e'), prop('f', []), prop('g', ['']), prop('h', 'text'), prop('i', [5]), prop(7, ['text']),
      prop('d', ['int[]']),
    ], ['d']],
    ['geo coordinates and phone numbers ask for their sub-fields, a blob is a plain field', [
      prop('place', ['geoCoordinates']), prop('phone', ['phoneNumber']), prop('image', ['blob']), prop('title', ['text']),
    ], [
      'place { latitude longitude }',
      'phone { input internationalFormatted nationalFormatted national valid countryCode defaultCountry }',
      'image',
      'title',
    ]],
    ['a property named like an Object member is a plain field', [prop('p', ['toString']), prop('q', ['constructor'])], ['p', 'q']],
  ])('%s', (_, properties, expected) => {
    expect(search_fields({ class: 'C', properties })).toEqual(expected);
  });

  it('a reference asks only the collections the schema holds', () => {
    const properties = [prop('related', ['Article', 'Gone']), prop('lost', ['Gone'])];
    expect(search_fields({ class: 'C', properties }, new Set(['Article', 'C']))).toEqual(['related { ... on Article { __typename _additional { id } } }']);
  });

  it('a collection whose properties is not a list has no fields', () => {
    expect(search_fields({ class: 'C', properties: 'odd' })).toEqual([]);
  });
});

describe('listed_values', () => {
  const collection = {
    class: 'Book',
    properties: [
      { name: 'author', dataType: ['Person'] },
      { name: 'related', dataType: ['Book', 'Person'] },
      { name: 'address', dataType: ['object'] },
      { name: 'title', dataType: ['text'] },
      { name: 'note', dataType: ['text'] },
    ],
  };
  it('gives references as the listing\'s beacons and leaves out what is null, at every depth', () => {
    const id = '00000000-0000-4000-8000-000000000001';
    const result = listed_values(
      {
        _additional: { id: 'x', distance: null },
        address: { city: 'Oslo', street: null, stops: [{ name: 'a', no: null }] },
        author: [{ __typename: 'Person', _additional: { id } }],
        note: null,
        related: [{ __typename: 'Book', _additional: { id } }, { __typename: 'Person', _additional: { id } }],
        title: 'T',
      },
      collection,
    );
    expect(result).toEqual({
      _additional: { id: 'x', distance: null },
      address: { city: 'Oslo', stops: [{ name: 'a' }] },
      author: [{ beacon: `weaviate://localhost/Person/${id}`, href: `/v1/objects/Person/${id}` }],
      related: [{ beacon: `weaviate://localhost/Book/${id}`, href: `/v1/objects/Book/${id}` }, { beacon: `weaviate://localhost/Person/${id}`, href: `/v1/objects/Person/${id}` }],
      title: 'T',
    });
  });
});

describe('query text', () => {
  it.each([
    ['say "hi"', 'say \\"hi\\"'],
    ['a\\b', 'a\\\\b'],
    ['a\\"b', 'a\\\\\\"b'],
    ['  blanks kept  ', '  blanks kept  '],
    ['line\nbreak', 'line\nbreak'],
  ])('escapes %j', (text, escaped) => {
    expect(escape_graphql_text(text)).toBe(escaped);
  });

  it.each([
    ['semantic', { certainty: 0.65 }, 25, 'nearText: {concepts: ["robots"], certainty: 0.65}'],
    ['semantic', { distance: -3.5 }, 10, 'nearText: {concepts: ["robots"], distance: -3.5}'],
    ['semantic', null, 10, 'nearText: {concepts: ["robots"]}'],
    ['hybrid', { certainty: 0.65 }, 5, 'hybrid: {query: "robots", alpha: 0.5}'],
    ['keyword', null, 100, 'bm25: {query: "robots"}'],
  ] as const)('%s bounded by %j with limit %s', (mode, bound, limit, argument) => {
    expect(search_argument(mode, 'robots', bound)).toBe(argument);
    expect(search_query('Article', argument, limit, ['title', 'body']).split('\n')).toEqual([
      '{',
      '  Get {',
      `    Article(${argument}, limit: ${limit}) {`,
      '      title',
      '      body',
      '      _additional { id distance }',
      '    }',
      '  }',
      '}',
    ]);
  });

  it('without fields the _additional line follows the class line', () => {
    expect(search_query('C', 'bm25: {query: "x"}', 10, [])).toBe('{\n  Get {\n    C(bm25: {query: "x"}, limit: 10) {\n      _additional { id distance }\n    }\n  }\n}');
  });

  it('a replicated collection\'s listing page names its cursor and consistency level', () => {
    const query = list_query({ ...initial_state(), loaded_schema: { classes: [{ class: 'Doc', properties: [{ name: 'title', dataType: ['text'] }] }] }, consistency: 'ALL' }, 'browse');
    if ('error' in query) throw new Error(query.error);
    expect(cursor_query(query, null, 'id "7"').split('\n')[2]).toBe('    Doc(limit: 10, after: "id \\"7\\"", consistencyLevel: ALL) {');
    expect(cursor_query({ ...query, consistency: '' }, null, '').split('\n')[2]).toBe('    Doc(limit: 10) {');
  });

  it('encodes names and identifiers as one component', () => {
    expect(listing_path('My Class/x?&', 25)).toBe('/v1/objects?class=My%20Class%2Fx%3F%26&limit=25');
    expect(object_path('A/B', "id'(x)")).toBe("/v1/objects/A%2FB/id'(x)");
  });
});

describe('effective_search_mode', () => {
  const schema = { classes: [{ class: 'V', vectorizer: 'text2vec-openai' }, { class: 'N', vectorizer: 'none' }, { class: 'E', vectorizer: '' }, { class: 'M' }] };
  it.each([
    ['V', 'semantic', 'semantic'],
    ['V', 'hybrid', 'hybrid'],
    ['N', 'semantic', 'browse'],
    ['E', 'hybrid', 'browse'],
    ['M', 'semantic', 'browse'],
    ['N', 'keyword', 'keyword'],
  ] as const)('%s with %s', (selected, mode, expected) => {
    expect(effective_search_mode({ ...initial_state(), loaded_schema: schema, selected_collection_name: selected, search_mode: mode })).toBe(expected);
  });
});

describe('merge_properties', () => {
  it.each([
    [{ a: 1, b: 2 }, { b: 3, c: 4 }, { a: 1, b: 3, c: 4 }, ['a', 'b', 'c']],
    [undefined, { x: 1 }, { x: 1 }, ['x']],
    [null, {}, {}, []],
    [{ a: 1 }, 5, { a: 1 }, ['a']],
  ])('%j with %j', (old_props, edited, merged, order) => {
    const result = merge_properties(old_props, edited) as Record<string, unknown>;
    expect(result).toEqual(merged);
    expect(Object.keys(result)).toEqual(order);
  });
});

describe('the vectorizer kinds a text search can use', () => {
  it.each([
    ['text2vec-openai', true],
    ['text2vec-transformers', true],
    ['multi2vec-clip', true],
    ['multi2vec-bind', true],
    ['text2multivec-jinaai', true],
    ['img2vec-neural', false],
    ['ref2vec-centroid', false],
    ['none', false],
    ['', false],
    ['my-text2vec-x', false],
  ])('%s: %s', (module, text) => {
    expect(is_text_vectorizer(module)).toBe(text);
    // The collection's own vectorizer and a named vector's are judged alike.
    expect(has_usable_vectorizer({ class: 'C', vectorizer: module })).toBe(text);
    expect(has_usable_vectorizer({ class: 'C', vectorConfig: { v: { vectorizer: { [module]: {} } } } })).toBe(text);
  });
});

describe('the bound of a semantic search', () => {
  const named = (distance: string) => ({ vectorizer: { 'text2vec-transformers': {} }, vectorIndexConfig: { distance } });
  it.each([
    ['the collection\'s own cosine vector', { class: 'C', vectorizer: 'text2vec-openai' }, '', '', { certainty: 0.7 }],
    ['the collection\'s own dot vector, no distance set', { class: 'C', vectorizer: 'text2vec-openai', vectorIndexConfig: { distance: 'dot' } }, '', '', null],
    ['the collection\'s own l2-squared vector with a distance', { class: 'C', vectorizer: 'text2vec-openai', vectorIndexConfig: { distance: 'l2-squared' } }, '', ' 0.5 ', { distance: 0.5 }],
    ['the chosen named vector\'s metric', { class: 'C', vectorConfig: { a: named('cosine'), b: named('dot') } }, 'b', '-2', { distance: -2 }],
    ['the first text vector when none is chosen', { class: 'C', vectorConfig: { a: named('cosine'), b: named('dot') } }, '', '-2', { certainty: 0.7 }],
    ['one named vector', { class: 'C', vectorConfig: { only: named('manhattan') } }, '', '', null],
    ['a distance that is no number', { class: 'C', vectorConfig: { only: named('hamming') } }, '', 'far', { error: 'Max distance: "far" is not a number.' }],
  ])('%s', (_, collection, target, max_distance, expected) => {
    expect(vector_limit({ certainty: 0.7, max_distance, target_vector: target }, collection)).toEqual(expected);
  });
});

describe('searches from an object or a vector, and the scores of a search', () => {
  const schema = {
    classes: [
      { class: 'Own', vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }] },
      { class: 'Named', properties: [{ name: 'title', dataType: ['text'] }], vectorConfig: { a: { vectorizer: { none: {} } }, b: { vectorizer: { 'text2vec-transformers': {} } } } },
    ],
  };
  const form = (selected: string, changes: object) => ({ ...initial_state(), consistency: '', loaded_schema: schema, selected_collection_name: selected, ...changes });
  const page = (selected: string, changes: object) => {
    const query = list_query(form(selected, changes));
    if ('error' in query) throw new Error(query.error);
    return page_query(query, current_collection(form(selected, changes)), 0, 10_000);
  };
  const line = (text: string, start: string) => text.split('\n').find((l) => l.trim().startsWith(start))?.trim();

  it.each([
    ['similar on the collection\'s own vector', 'Own', { search_mode: 'similar', search_text: ' 1-"x" ' }, 'Own(nearObject: {id: "1-\\"x\\""}, limit: 10) {', '_additional { id distance }'],
    ['similar on a chosen named vector', 'Named', { search_mode: 'similar', search_text: 'id', target_vector: 'b' }, 'Named(nearObject: {id: "id", targetVectors: ["b"]}, limit: 10) {', '_additional { id distance }'],
    ['similar on any named vector, not only a text one', 'Named', { search_mode: 'similar', search_text: 'id' }, 'Named(nearObject: {id: "id", targetVectors: ["a"]}, limit: 10) {', '_additional { id distance }'],
    ['a pasted vector, compacted', 'Own', { search_mode: 'vector', search_text: '[ 0.5, -1 ]' }, 'Own(nearVector: {vector: [0.5,-1]}, limit: 10) {', '_additional { id distance }'],
    ['a pasted multi-vector', 'Named', { search_mode: 'vector', search_text: '[[1],[2]]', target_vector: 'a' }, 'Named(nearVector: {vector: [[1],[2]], targetVectors: ["a"]}, limit: 10) {', '_additional { id distance }'],
    ['keyword asks the score', 'Own', { search_mode: 'keyword', search_text: 'q' }, 'Own(bm25: {query: "q"}, limit: 10) {', '_additional { id distance score }'],
    ['keyword with the explanation', 'Own', { search_mode: 'keyword', search_text: 'q', explain_score: true }, 'Own(bm25: {query: "q"}, limit: 10) {', '_additional { id distance score explainScore }'],
    ['hybrid with alpha and fusion', 'Named', { search_mode: 'hybrid', search_text: 'q', alpha: 0.25, fusion: 'rankedFusion' }, 'Named(hybrid: {query: "q", alpha: 0.25, fusionType: rankedFusion, targetVectors: ["b"]}, limit: 10) {', '_additional { id distance score }'],
    ['the own vector asked', 'Own', { search_mode: 'keyword', search_text: 'q', with_vectors: true }, 'Own(bm25: {query: "q"}, limit: 10) {', '_additional { id distance score vector }'],
    ['each named vector asked', 'Named', { search_mode: 'similar', search_text: 'id', with_vectors: true }, 'Named(nearObject: {id: "id", targetVectors: ["a"]}, limit: 10) {', '_additional { id distance vectors { a b } }'],
  ])('%s', (_, selected, changes, get, additional) => {
    const text = page(selected, changes);
    expect(line(text, `${selected}(`)).toBe(get);
    expect(line(text, '_additional')).toBe(additional);
  });

  it.each(['', 'x', '[]', '[1, "2"]', '{"a": 1}', '[[1], 2]', '[[]]'])('the pasted vector %j is refused', (text) => {
    expect(list_query(form('Own', { search_mode: 'vector', search_text: text }))).toEqual({ error: 'Vector: paste a JSON list of numbers, such as [0.1, -0.2, 0.3].' });
  });

  it('a plain listing asks the vectors with its page', () => {
    expect(line(cursor_query({ ...(list_query(form('Named', { consistency: 'ONE', with_vectors: true })) as ListQuery) }, current_collection(form('Named', {})), ''), '_additional')).toBe(
      '_additional { id distance vectors { a b } }',
    );
  });
});
