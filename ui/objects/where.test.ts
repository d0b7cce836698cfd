import { describe, expect, it } from 'vitest';
import type { CollectionDefinition } from '../database/records.ts';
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
    // Whole numbers beyond 2^53 are sent digit for digit, up to the 64-bit range the database stores.
    [row('count', 'Equal', '9007199254740993'), '{path: ["count"], operator: Equal, valueInt: 9007199254740993}'],
    [row('count', 'Equal', '-9223372036854775808'), '{path: ["count"], operator: Equal, valueInt: -9223372036854775808}'],
    [row('count', 'Equal', '007'), '{path: ["count"], operator: Equal, valueInt: 7}'],
    [row('counts', 'ContainsAny', '9223372036854775807, -0'), '{path: ["counts"], operator: ContainsAny, valueInt: [9223372036854775807, 0]}'],
    // Days that exist, leap days included.
    [row('when', 'Equal', '2024-02-29T23:59:59.5Z'), '{path: ["when"], operator: Equal, valueDate: "2024-02-29T23:59:59.5Z"}'],
    [row('when', 'Equal', '2000-02-29T00:00:00-23:59'), '{path: ["when"], operator: Equal, valueDate: "2000-02-29T00:00:00-23:59"}'],
    // A list value that holds a comma or a double quote is written in double quotes, as in CSV.
    [row('tags', 'ContainsAny', '"a, b", c'), '{path: ["tags"], operator: ContainsAny, valueText: ["a, b", "c"]}'],
    [row('tags', 'ContainsAll', ' "say ""hi""" , "  kept  ",x'), '{path: ["tags"], operator: ContainsAll, valueText: ["say \\"hi\\"", "  kept  ", "x"]}'],
    [row('tags', 'ContainsAny', '""'), '{path: ["tags"], operator: ContainsAny, valueText: [""]}'],
  ])('%j', (r, expected) => {
    expect(one(r)).toEqual({ where: expected });
  });

  it.each([
    [row('count', 'Equal', '1.5'), 'count: "1.5" is not a whole number.'],
    [row('count', 'Equal', '9223372036854775808'), 'count: "9223372036854775808" is outside the range of an int property (-9223372036854775808 to 9223372036854775807).'],
    [row('count', 'Equal', '-9223372036854775809'), 'count: "-9223372036854775809" is outside the range of an int property (-9223372036854775808 to 9223372036854775807).'],
    [row('count', 'Equal', ''), 'count: enter a value.'],
    [row('counts', 'ContainsAny', '1,,2'), 'counts: write the values separated by commas, none of them empty (a value that holds a comma goes in double quotes).'],
    [row('tags', 'ContainsAny', 'a,'), 'tags: write the values separated by commas, none of them empty (a value that holds a comma goes in double quotes).'],
    [row('tags', 'ContainsAny', '"a, b'), 'tags: a value in double quotes has no closing quote.'],
    [row('tags', 'ContainsAny', '"a" b, c'), 'tags: a value in double quotes must be followed by a comma or the end.'],
    [row('when', 'Equal', '2024-02-30T00:00:00Z'), 'when: "2024-02-30T00:00:00Z" is not a date: February 2024 has 29 days.'],
    [row('when', 'Equal', '2023-02-29T00:00:00Z'), 'when: "2023-02-29T00:00:00Z" is not a date: February 2023 has 28 days.'],
    [row('when', 'Equal', '1900-02-29T00:00:00Z'), 'when: "1900-02-29T00:00:00Z" is not a date: February 1900 has 28 days.'],
    [row('when', 'Equal', '2024-04-31T00:00:00Z'), 'when: "2024-04-31T00:00:00Z" is not a date: April 2024 has 30 days.'],
    [row('when', 'Equal', '2024-01-00T00:00:00Z'), 'when: "2024-01-00T00:00:00Z" is not a date: January 2024 has 31 days.'],
    [row('when', 'Equal', '2024-13-01T00:00:00Z'), 'when: "2024-13-01T00:00:00Z" is not a date: there is no month 13.'],
    [row('when', 'Equal', '2024-01-31T24:00:00Z'), 'when: "2024-01-31T24:00:00Z" is not a date: the time of day must be 00:00:00 to 23:59:59.'],
    [row('when', 'Equal', '2024-01-31T23:59:60Z'), 'when: "2024-01-31T23:59:60Z" is not a date: the time of day must be 00:00:00 to 23:59:59.'],
    [row('when', 'Equal', '2024-01-31T10:00:00+24:00'), 'when: "2024-01-31T10:00:00+24:00" is not a date: the offset from UTC must be at most 23:59.'],
    [row('counts', 'ContainsAll', '1, 2024-02-30'), 'counts: "2024-02-30" is not a whole number.'],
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
