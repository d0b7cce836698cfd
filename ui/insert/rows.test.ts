import { describe, expect, it } from 'vitest';
import { pretty_json, read_json } from '../transport/json.ts';
import { extract_rows, make_row, row_json, row_names, row_properties, rows_from_column_lists, rows_from_keyed_columns, sort_row_keys, write_rows_json } from './rows.ts';

describe('extract_rows', () => {
  it.each<[string, unknown, unknown[] | null]>([
    ['a list keeps only its plain objects', [{ a: 1 }, 2, 'x', [{ b: 1 }], null, { c: 3 }], [{ a: 1 }, { c: 3 }]],
    ['a list without objects', [1, [2], null], null],
    ['an empty list', [], null],
    ['a text', 'x', null],
    ['a number', 3, null],
    ['true', true, null],
    ['null', null, null],
    ['an objects wrapper', { objects: [{ a: 1 }, 5], other: [{ b: 2 }] }, [{ a: 1 }]],
    ['an empty objects list, no other shape tried', { objects: [], title: ['a'], year: [1] }, null],
    ['a single member holding a list of objects', { items: [{ a: 1 }] }, null],
    ['a plain object of scalars', { a: 1, b: 2 }, null],
    ['keyed columns', { title: { 0: 'a', 1: 'b' }, year: { 0: 1 } }, [{ title: 'a', year: 1 }, { title: 'b' }]],
    ['column lists', { title: ['a', 'b', 'c'], year: [1] }, [{ title: 'a', year: 1 }, { title: 'b' }, { title: 'c' }]],
    ['two empty list columns', { title: [], year: [] }, null],
    ['mixed columns', { title: ['a'], year: { 0: 1 } }, null],
    ['keyed columns with letter keys only', { title: { a: 'x' }, year: { b: 1 } }, null],
  ])('%s', (_, document, expected) => {
    expect(extract_rows(document)).toEqual(expected);
  });
});

describe('rows_from_keyed_columns', () => {
  it('orders the row keys numerically, keeps non-digit keys, and leaves out null cells', () => {
    const document = read_json('{"title": {"0": "a", "1": "b", "10": "c", "2": "d"}, "year": {"0": 1999, "1": null}}') as Record<string, unknown>;
    expect(rows_from_keyed_columns(document)).toEqual([{ title: 'a', year: 1999 }, { title: 'b' }, { title: 'd' }, { title: 'c' }]);
    const with_letters = { a: { x: 1, 1: 2 }, b: { 0: 3 } };
    expect(rows_from_keyed_columns(with_letters)).toEqual([{ b: 3 }, { a: 2 }, { a: 1 }]);
  });

  it.each([[{ only: { 0: 1 } }], [{ a: { 0: 1 }, b: 2 }], [{ a: { 0: 1 }, b: null }], [{}]])('gives none for %j', (document) => {
    expect(rows_from_keyed_columns(document)).toBeNull();
  });

  it('an integer-like column name keeps its column position', () => {
    const rows = rows_from_keyed_columns(read_json('{"title": {"0": "a"}, "2024": {"0": 1}}') as Record<string, unknown>)!;
    expect(row_names(rows[0]!)).toEqual(['title', '2024']);
    expect(row_json(rows[0]!)).toBe('{\n  "title": "a",\n  "2024": 1\n}');
  });
});

describe('rows_from_column_lists', () => {
  it('makes one row per position of the longest list, skipping nulls', () => {
    expect(rows_from_column_lists({ a: [1, null, 3], b: ['x'] })).toEqual([{ a: 1, b: 'x' }, {}, { a: 3 }]);
  });

  it.each([[{ a: [1] }], [{ a: [], b: [] }], [{ a: [1], b: 'x' }]])('gives none for %j', (document) => {
    expect(rows_from_column_lists(document)).toBeNull();
  });
});

describe('the column check of extract_rows', () => {
  it.each<[string, unknown, number[]]>([
    ['column lists', { a: [1], b: [2], c: [] }, [3]],
    ['keyed columns', { a: { 0: 1 }, b: { 1: 2 } }, [2]],
    ['keyed columns without row indices are no dataset', { a: { x: 1 }, b: { y: 2 } }, []],
    ['a list of rows', [{ a: 1, b: 2 }], []],
  ])('%s', (_, document, heard) => {
    const counts: number[] = [];
    extract_rows(document, (columns) => void counts.push(columns));
    expect(counts).toEqual(heard);
  });
});

describe('sort_row_keys', () => {
  it.each<[string[], string[]]>([
    [['10', '2', '1', '0'], ['0', '1', '2', '10']],
    [['b', 'a', 'B'], ['a', 'b', 'B']],
    [['1.5', '1', ' 2 ', '-1'], ['-1', '1', '1.5', ' 2 ']],
    [['', '0', '1'], ['', '0', '1']],
    [['0', '', '00'], ['0', '', '00']],
    [['1e1', '9'], ['9', '1e1']],
    [['x', '2', 'a', '1'], ['1', '2', 'a', 'x']],
    // Only decimal keys are numbers: 0x1F is no 31.
    [['0x1F', '20', '3'], ['0x1F', '3', '20']],
  ])('%j', (keys, expected) => {
    expect(sort_row_keys(keys)).toEqual(expected);
  });

  it('is stable and leaves its argument alone', () => {
    const keys = ['2', '02', '2.0', '1'];
    expect(sort_row_keys(keys)).toEqual(['1', '2', '02', '2.0']);
    expect(keys).toEqual(['2', '02', '2.0', '1']);
  });
});

describe('row_properties', () => {
  it.each<[Record<string, unknown>, Record<string, unknown>]>([
    [{ class: 'A', properties: { t: 1 } }, { t: 1 }],
    [{ class: '', properties: {} }, {}],
    [{ class: 5, properties: { t: 1 } }, { class: 5, properties: { t: 1 } }],
    [{ class: 'A', properties: [1] }, { class: 'A', properties: [1] }],
    [{ class: 'A', properties: null }, { class: 'A', properties: null }],
  ])('%j', (row, fields) => {
    expect(row_properties(row)).toEqual(fields);
  });
});

describe('the editor text of rows', () => {
  const rows = [{ a: 1, b: { c: [1, 2], d: {} } }, {}, { e: 'x', f: [] }];

  it('equals the shared pretty writer, in steps too', async () => {
    expect(await write_rows_json(rows)).toBe(pretty_json(rows));
    const many = Array.from({ length: 4500 }, (_, i) => ({ i, s: `v${i}` }));
    const fractions: number[] = [];
    expect(await write_rows_json(many, async (f) => void fractions.push(f))).toBe(pretty_json(many));
    expect(fractions).toEqual([4000 / 4500, 1]);
    expect(await write_rows_json([])).toBe('[]');
  });

  it('writes noted orders with nested values indented', async () => {
    const row = make_row([
      ['z', { n: [1, { m: 2 }] }],
      ['1', 'one'],
    ]);
    const expected = '[\n  {\n    "z": {\n      "n": [\n        1,\n        {\n          "m": 2\n        }\n      ]\n    },\n    "1": "one"\n  }\n]';
    expect(await write_rows_json([row])).toBe(expected);
    expect(JSON.parse(expected)).toEqual([row]);
    expect(row_json(row)).toBe(JSON.stringify({ z: { n: [1, { m: 2 }] } }, null, 2).slice(0, -2) + ',\n  "1": "one"\n}');
  });

  it('fails instead of growing beyond the limit', async () => {
    await expect(write_rows_json([{ a: 'x'.repeat(100) }], undefined, 50)).rejects.toThrow('too large to show in the editor');
  });
});
