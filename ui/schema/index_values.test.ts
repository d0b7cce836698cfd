import { describe, expect, it } from 'vitest';
import { read_json } from '../transport/json.ts';
import { flag_label, format_config_value, property_index_counts, quantizer_name } from './index_values.ts';
import { data_type_text, on_unless_false, property_list, text_or } from './values.ts';

describe('format_config_value', () => {
  it.each([
    ['missing', undefined, 'default'],
    ['null', null, 'default'],
    ['the empty text', '', 'default'],
    ['true', true, 'enabled'],
    ['false', false, 'disabled'],
    ['a whole number', 128, '128'],
    ['zero', 0, '0'],
    ['a fraction', 0.75, '0.75'],
    ['a negative number', -1, '-1'],
    ['a large number', 1e21, '1e+21'],
    ['infinity', Number.POSITIVE_INFINITY, 'default'],
    ['not a number', Number.NaN, 'default'],
    ['a text', 'sweeping', 'sweeping'],
    ['a text of blanks', '  ', '  '],
    ['an object', { enabled: true, segments: 0 }, '{"enabled":true,"segments":0}'],
    ['a nested object', { encoder: { type: 'kmeans' }, list: [1, 'a'] }, '{"encoder":{"type":"kmeans"},"list":[1,"a"]}'],
    ['a list', ['a', 1, null], '["a",1,null]'],
    ['an empty object', {}, '{}'],
    ['an empty list', [], '[]'],
  ])('%s', (_, value, expected) => {
    expect(format_config_value(value)).toBe(expected);
  });

  it.each([
    [undefined, '0.75', '0.75'],
    [null, '1.2', '1.2'],
    ['', '1.2', '1.2'],
    [1, '0.75', '1'],
    [Number.NaN, '1.2', '1.2'],
  ])('%j with the fallback %s gives %s', (value, fallback, expected) => {
    expect(format_config_value(value, fallback)).toBe(expected);
  });

  it('a stored 1.0 reads back as 1', () => {
    expect(format_config_value((read_json('{"b":1.0}') as { b: number }).b)).toBe('1');
  });

  it('an object with integer-like member names keeps the order of the reply', () => {
    const config = read_json('{"x":{"b":1,"2":true,"a":null}}') as { x: unknown };
    expect(format_config_value(config.x)).toBe('{"b":1,"2":true,"a":null}');
  });
});

describe('quantizer_name', () => {
  it.each([
    ['no configuration', undefined, 'none'],
    ['null', null, 'none'],
    ['no quantizer', { distance: 'cosine' }, 'none'],
    ['pq enabled, bq disabled', { bq: { enabled: false }, pq: { enabled: true } }, 'PQ'],
    ['pq and bq enabled: bq comes first', { pq: { enabled: true }, bq: { enabled: true } }, 'BQ'],
    ['rq enabled', { rq: { enabled: true, bits: 8 } }, 'RQ'],
    ['sq enabled', { sq: { enabled: true } }, 'SQ'],
    ['rq and sq enabled', { sq: { enabled: true }, rq: { enabled: true } }, 'RQ'],
    ['every quantizer disabled', { bq: { enabled: false }, pq: { enabled: false }, rq: { enabled: false }, sq: { enabled: false } }, 'none'],
    ['enabled as the text "true"', { pq: { enabled: 'true' } }, 'none'],
    ['enabled as 1', { pq: { enabled: 1 } }, 'none'],
    ['a quantizer that is a list', { bq: [{ enabled: true }], sq: { enabled: true } }, 'SQ'],
    ['a quantizer that is true', { pq: true }, 'none'],
    ['a configuration that is a list', [{ pq: { enabled: true } }], 'none'],
    ['a configuration that is a text', 'pq', 'none'],
    ['another quantizer name', { lvq: { enabled: true } }, 'none'],
  ])('%s', (_, config, expected) => {
    expect(quantizer_name(config)).toBe(expected);
  });
});

describe('flag_label', () => {
  it.each([
    [true, false, 'On'],
    [false, true, 'Off'],
    [undefined, false, 'Off'],
    [undefined, true, 'On'],
    [null, false, 'Off'],
    [null, true, 'On'],
    [1, false, 'On'],
    [-2.5, false, 'On'],
    [0, true, 'Off'],
    ['yes', false, 'On'],
    ['false', false, 'On'],
    ['', true, 'Off'],
    [{}, false, 'On'],
    [[], false, 'On'],
  ])('%j with default %s gives %s', (value, default_value, label) => {
    expect(flag_label(value, default_value)).toEqual({ label, badge_class: label === 'On' ? 'on' : 'off' });
  });

  it('defaults to false', () => {
    expect(flag_label(undefined).label).toBe('Off');
  });
});

describe('property_index_counts', () => {
  it.each([
    ['five properties, one not filterable', [{}, { indexFilterable: true }, { indexFilterable: false }, { indexFilterable: null }, { indexFilterable: 0 }], '4/5'],
    ['no properties', [], '0/0'],
    ['missing properties', undefined, '0/0'],
    ['properties that are not a list', { a: {} }, '0/0'],
    ['entries that are not objects count as properties with nothing set', [null, 'x', { indexFilterable: false }], '2/3'],
  ])('%s', (_, properties, expected) => {
    expect(property_index_counts({ class: 'A', properties })).toBe(expected);
  });
});

describe('display fallbacks', () => {
  it.each([
    [undefined, 'none'],
    [null, 'none'],
    ['', 'none'],
    ['text2vec-openai', 'text2vec-openai'],
    ['none', 'none'],
    [0, '0'],
    [3, '3'],
    [false, 'false'],
    [{ a: 1 }, 'none'],
    [['x'], 'none'],
  ])('text_or(%j, "none")', (value, expected) => {
    expect(text_or(value, 'none')).toBe(expected);
  });

  it('shows the empty text where only missing and null fall back', () => {
    expect([text_or('', 'default', true), text_or(null, 'default', true), text_or(0, 'default', true)]).toEqual(['', 'default', '0']);
  });

  it.each([
    [['text'], 'text'],
    [['text', 'Article'], 'text, Article'],
    [['Article', 'Movie', 'Product'], 'Article, Movie, Product'],
    [[], null],
    [undefined, null],
    ['text', null],
    [[null, 5], 'unknown, 5'],
  ])('data types %j', (data_type, expected) => {
    expect(data_type_text({ dataType: data_type })).toBe(expected);
  });

  it.each([
    [undefined, 'On'],
    [null, 'On'],
    [true, 'On'],
    [0, 'On'],
    [false, 'Off'],
  ])('the Filter and Search columns read %j as %s', (value, expected) => {
    expect(on_unless_false(value)).toBe(expected);
  });

  it('reads a property list of odd entries as properties with nothing set', () => {
    expect(property_list({ properties: [null, { name: 'a' }, 3] })).toEqual([{}, { name: 'a' }, {}]);
    expect(property_list({ properties: 'title' })).toEqual([]);
  });
});
