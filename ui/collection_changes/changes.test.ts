import { describe, expect, it } from 'vitest';
import { changed_definition, missing_indexes, property_body, read_settings, setting_changes, settings_of } from './changes.ts';
import { EMPTY_PROPERTY } from './changes_state.ts';

describe('a new property', () => {
  it.each([
    [{ name: ' title ', data_type: 'text' }, { name: 'title', dataType: ['text'], tokenization: 'word', indexSearchable: true, indexFilterable: true }],
    [{ name: 'year', data_type: 'int', range_filters: true, tokenization: 'field' }, { name: 'year', dataType: ['int'], indexFilterable: true, indexRangeFilters: true }],
    [{ name: 'flag', data_type: 'boolean', filterable: false, description: ' on or off ' }, { name: 'flag', dataType: ['boolean'], description: 'on or off', indexFilterable: false }],
    [{ name: 'tags', data_type: 'text[]', tokenization: 'field', searchable: false }, { name: 'tags', dataType: ['text[]'], tokenization: 'field', indexSearchable: false, indexFilterable: true }],
    // A reference names its collection and takes no index settings.
    [{ name: 'author', data_type: 'Author' }, { name: 'author', dataType: ['Author'] }],
  ])('%j is sent with only the settings its type allows', (form, body) => {
    expect(property_body({ ...EMPTY_PROPERTY, ...form })).toEqual(body);
  });
});

describe('the settings of a collection', () => {
  const BOOKS = {
    class: 'Books',
    description: 'old',
    properties: [{ name: 'title', dataType: ['text'] }],
    invertedIndexConfig: { bm25: { b: 0.75, k1: 1.2 }, stopwords: { preset: 'en', additions: null } },
    vectorIndexConfig: { ef: -1, distance: 'cosine' },
    shardingConfig: { desiredCount: 1 },
  };

  it('shows the members that may change, and previews each changed leaf', () => {
    expect(Object.keys(settings_of(BOOKS))).toEqual(['description', 'invertedIndexConfig', 'vectorIndexConfig']);
    const edited = { ...settings_of(BOOKS), description: 'new', invertedIndexConfig: { bm25: { b: 0.5, k1: 1.2 }, stopwords: { preset: 'en', additions: ['x'] } }, replicationConfig: { factor: 1 } };
    expect(setting_changes(settings_of(BOOKS), edited)).toEqual([
      { path: 'description', before: 'old', after: 'new' },
      { path: 'invertedIndexConfig.bm25.b', before: 0.75, after: 0.5 },
      { path: 'invertedIndexConfig.stopwords.additions', before: null, after: ['x'] },
      { path: 'replicationConfig', before: undefined, after: { factor: 1 } },
    ]);
  });

  it('sends the edited settings with the rest of the definition as it is', () => {
    const sent = changed_definition(BOOKS, { description: 'new', vectorIndexConfig: { ef: 200, distance: 'cosine' } });
    expect(sent).toEqual({ class: 'Books', properties: BOOKS.properties, shardingConfig: BOOKS.shardingConfig, description: 'new', vectorIndexConfig: { ef: 200, distance: 'cosine' } });
  });

  it.each([
    ['{"description": ', /^The settings are not valid JSON: /],
    ['[]', /^The settings must be a JSON object\.$/],
    ['{"class": "Other"}', /\(not class\)\.$/],
  ])('refuses %j before sending it', (text, problem) => {
    const read = read_settings(text);
    expect('problem' in read && read.problem).toMatch(problem);
  });
});

describe('the indexes a property can have built', () => {
  const ready = (...types: string[]) => types.map((type) => ({ type, status: 'ready', progress: null }));
  it.each([
    ['text', ready('filterable'), ['searchable']],
    ['text[]', ready(), ['filterable', 'searchable']],
    ['int', ready('filterable'), ['rangeFilters']],
    ['date', ready('filterable', 'rangeFilters'), []],
    ['boolean', ready(), ['filterable']],
    ['geoCoordinates', ready(), []],
  ])('a %s property with %j misses %j', (data_type, indexes, missing) => {
    expect(missing_indexes({ property: 'p', data_type, indexes })).toEqual(missing);
  });
});
