import { listing_path, object_path } from '../database/paths.ts';
import { describe, expect, it } from 'vitest';
import { initial_state } from '../state/state.ts';
import {
  effective_search_mode, escape_graphql_text, merge_properties, search_argument, search_fields, search_query,
} from './search.ts';

describe('search_fields', () => {
  const prop = (name: unknown, dataType?: unknown) => ({ name, ...(dataType === undefined ? {} : { dataType }) });

  it.each([
    ['ten plain properties keep the first eight', Array.from({ length: 10 }, (_, i) => prop(`p${i}`, ['text'])), ['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7']],
    ['objects, references and odd types are left out', [
      prop('a', ['object']), prop('b', ['object[]']), prop('c', ['Article']), prop('d', ['int[]']), prop('e'), prop('f', []),
      prop('g', ['']), prop('h', 'text'), prop('i', [5]), prop('j', ['geoCoordinates']), prop(7, ['text']),
    ], ['d', 'j { latitude longitude }']],
    ['geo coordinates and phone numbers ask for their sub-fields, a blob is a plain field', [
      prop('place', ['geoCoordinates']), prop('phone', ['phoneNumber']), prop('image', ['blob']), prop('title', ['text']),
    ], [
      'place { latitude longitude }',
      'phone { input internationalFormatted nationalFormatted national valid countryCode defaultCountry }',
      'image',
      'title',
    ]],
    ['a property named like an Object member is a plain field', [prop('p', ['toString']), prop('q', ['constructor'])], ['p', 'q']],
    ['none of the allowed kinds', [prop('a', ['object'])], []],
  ])('%s', (_, properties, expected) => {
    expect(search_fields({ class: 'C', properties })).toEqual(expected);
  });

  it('a collection whose properties is not a list has no fields', () => {
    expect(search_fields({ class: 'C', properties: 'odd' })).toEqual([]);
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
    ['semantic', 0.65, 25, 'nearText: {concepts: ["robots"], certainty: 0.65}'],
    ['semantic', 0.7, 10, 'nearText: {concepts: ["robots"], certainty: 0.7}'],
    ['hybrid', 0.65, 5, 'hybrid: {query: "robots", alpha: 0.5}'],
    ['keyword', 0.65, 100, 'bm25: {query: "robots"}'],
  ] as const)('%s with certainty %s and limit %s', (mode, certainty, limit, argument) => {
    expect(search_argument(mode, 'robots', certainty)).toBe(argument);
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
