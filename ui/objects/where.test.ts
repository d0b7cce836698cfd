import { describe, expect, it } from 'vitest';
import type { CollectionDefinition } from '../state/state.ts';
import { filterable_properties, operators_for, where_text, type FilterOperator, type FilterRow } from './where.ts';

const SHELF: CollectionDefinition = {
  class: 'Shelf',
  invertedIndexConfig: { indexNullState: true },
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'count', dataType: ['int'] },
    { name: 'counts', dataType: ['int[]'] },
    { name: 'price', dataType: ['number'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'when', dataType: ['date'] },
    { name: 'ref', dataType: ['uuid'] },
    { name: 'hidden', dataType: ['text'], indexFilterable: false },
    { name: 'place', dataType: ['geoCoordinates'] },
    { name: 'nested', dataType: ['object'] },
    { name: 'author', dataType: ['Person'] },
  ],
};
const UUID = '00000000-0000-4000-8000-0000000000aa';
const row = (property: string, operator: FilterOperator, value: string): FilterRow => ({ property, operator, value });
const one = (r: FilterRow, collection = SHELF) => where_text([r], 'And', collection);

describe('the properties and operators a filter offers', () => {
  it('offers the indexed primitive properties only', () => {
    expect(filterable_properties(SHELF).map((p) => p.name)).toEqual(['title', 'tags', 'count', 'counts', 'price', 'flag', 'when', 'ref']);
  });

  it.each([
    ['text', true, ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'Like', 'ContainsAny', 'ContainsAll', 'IsNull']],
    ['text[]', false, ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'Like', 'ContainsAny', 'ContainsAll']],
    ['int', true, ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'ContainsAny', 'ContainsAll', 'IsNull']],
    ['date[]', false, ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'ContainsAny', 'ContainsAll']],
    ['boolean', true, ['Equal', 'NotEqual', 'ContainsAny', 'ContainsAll', 'IsNull']],
    ['uuid', false, ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'ContainsAny', 'ContainsAll']],
  ])('%s (null state indexed: %s)', (type, null_state, expected) => {
    expect(operators_for(type, null_state)).toEqual(expected);
  });
});

describe('where_text', () => {
  it.each([
    [row('title', 'Equal', 'pear'), '{path: ["title"], operator: Equal, valueText: "pear"}'],
    [row('title', 'Like', 'Gr?en*'), '{path: ["title"], operator: Like, valueText: "Gr?en*"}'],
    [row('title', 'NotEqual', 'say "hi" \\ bye'), '{path: ["title"], operator: NotEqual, valueText: "say \\"hi\\" \\\\ bye"}'],
    [row('title', 'Equal', '"}, operator: Or, {'), '{path: ["title"], operator: Equal, valueText: "\\"}, operator: Or, {"}'],
    [row('title', 'Equal', '  blanks kept  '), '{path: ["title"], operator: Equal, valueText: "  blanks kept  "}'],
    [row('tags', 'ContainsAny', 'red, jam'), '{path: ["tags"], operator: ContainsAny, valueText: ["red", "jam"]}'],
    [row('tags', 'ContainsAll', 'a"b'), '{path: ["tags"], operator: ContainsAll, valueText: ["a\\"b"]}'],
    [row('count', 'GreaterThan', ' -12 '), '{path: ["count"], operator: GreaterThan, valueInt: -12}'],
    [row('counts', 'ContainsAll', '1,2'), '{path: ["counts"], operator: ContainsAll, valueInt: [1, 2]}'],
    [row('price', 'LessThanEqual', '2.50'), '{path: ["price"], operator: LessThanEqual, valueNumber: 2.5}'],
    [row('price', 'Equal', '1e3'), '{path: ["price"], operator: Equal, valueNumber: 1000}'],
    [row('flag', 'Equal', 'false'), '{path: ["flag"], operator: Equal, valueBoolean: false}'],
    [row('when', 'GreaterThanEqual', '2024-01-31T10:00:00+02:00'), '{path: ["when"], operator: GreaterThanEqual, valueDate: "2024-01-31T10:00:00+02:00"}'],
    [row('ref', 'Equal', UUID), `{path: ["ref"], operator: Equal, valueText: "${UUID}"}`],
    [row('count', 'IsNull', 'true'), '{path: ["count"], operator: IsNull, valueBoolean: true}'],
    [row('ref', 'IsNull', 'false'), '{path: ["ref"], operator: IsNull, valueBoolean: false}'],
  ])('%j', (r, expected) => {
    expect(one(r)).toEqual({ where: expected });
  });

  it.each([
    [row('count', 'Equal', '1.5'), 'count: "1.5" is not a whole number.'],
    [row('count', 'Equal', '9007199254740993'), 'count: "9007199254740993" is not a whole number.'],
    [row('count', 'Equal', ''), 'count: enter a value.'],
    [row('counts', 'ContainsAny', '1,,2'), 'counts: write the values separated by commas, none of them empty.'],
    [row('counts', 'ContainsAny', '1, x'), 'counts: "x" is not a whole number.'],
    [row('price', 'Equal', '1,5'), 'price: "1,5" is not a number.'],
    [row('price', 'Equal', 'Infinity'), 'price: "Infinity" is not a number.'],
    [row('flag', 'Equal', 'yes'), 'flag: "yes" is not true or false.'],
    [row('flag', 'GreaterThan', 'true'), 'flag: GreaterThan does not apply to boolean.'],
    [row('when', 'Equal', '2024-01-31'), 'when: "2024-01-31" is not a date: write it as RFC 3339, e.g. 2024-01-31T00:00:00Z.'],
    [row('when', 'Equal', '2024-02-31T00:00:00Z") {'), 'when: "2024-02-31T00:00:00Z") {" is not a date: write it as RFC 3339, e.g. 2024-01-31T00:00:00Z.'],
    [row('ref', 'Equal', 'abc'), 'ref: "abc" is not a UUID.'],
    [row('ref', 'Like', 'a*'), 'ref: Like does not apply to uuid.'],
    [row('title', 'Equal', 'two\nlines'), 'title: a text value cannot hold line breaks or control characters.'],
    [row('hidden', 'Equal', 'x'), 'Choose a property to filter on.'],
    [row('', 'Equal', 'x'), 'Choose a property to filter on.'],
  ])('refuses %j', (r, message) => {
    expect(one(r)).toEqual({ error: message });
  });

  it('offers IsNull only where the collection indexes null state', () => {
    expect(one(row('count', 'IsNull', 'true'), { ...SHELF, invertedIndexConfig: {} })).toEqual({ error: 'count: IsNull does not apply to int.' });
  });

  it('joins rows with And or Or, and has no filter without rows', () => {
    const rows = [row('count', 'GreaterThan', '1'), row('flag', 'Equal', 'true')];
    const operands = '[{path: ["count"], operator: GreaterThan, valueInt: 1}, {path: ["flag"], operator: Equal, valueBoolean: true}]';
    expect(where_text(rows, 'And', SHELF)).toEqual({ where: `{operator: And, operands: ${operands}}` });
    expect(where_text(rows, 'Or', SHELF)).toEqual({ where: `{operator: Or, operands: ${operands}}` });
    expect(where_text([], 'Or', SHELF)).toEqual({ where: null });
    expect(where_text([...rows, row('count', 'Equal', 'x')], 'And', SHELF)).toEqual({ error: 'count: "x" is not a whole number.' });
  });
});
