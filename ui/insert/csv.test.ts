import { describe, expect, it } from 'vitest';
import { CsvReader, is_csv_source, parse_csv } from './csv.ts';
import { row_names, write_rows_json } from './rows.ts';

const typed = (types: Record<string, string | null>) => ({
  class: 'T',
  properties: Object.entries(types).map(([name, type]) => (type === null ? { name } : { name, dataType: [type] })),
});

describe('is_csv_source', () => {
  it.each([
    ['data.csv', '', '[1]', true],
    ['DATA.CSV', 'application/json', '{"a":1}', true],
    ['data.json', 'text/csv; charset=utf-8', '[1]', true],
    ['data.json', 'TEXT/CSV', '{}', true],
    ['data.json', '', 'title,year', true],
    ['data.json', 'application/json', '  \n\t[{"a":1}]', false],
    ['URL: data', '', '{"a":1}', false],
    ['data.json', '', '', true],
    ['data.json', '', '   ', true],
    ['data.csvx', '', '[]', false],
  ])('%j %j %j', (label, type, text, expected) => {
    expect(is_csv_source(label, type, text)).toBe(expected);
  });
});

describe('parse_csv without a collection', () => {
  it.each<[string, string, Record<string, unknown>[]]>([
    ['header only', 'a,b', []],
    ['empty text', '', []],
    ['only line breaks', '\n\r\n\r', []],
    ['one row', 'a,b\n1,2', [{ a: '1', b: '2' }]],
    ['CR LF, trailing line break and blank lines', 'a,b\r\n1,2\r\n\r\n\r\n3,4\r\n', [{ a: '1', b: '2' }, { a: '3', b: '4' }]],
    ['lone CR line ends', 'a,b\r1,2\r3,4', [{ a: '1', b: '2' }, { a: '3', b: '4' }]],
    ['quoted comma, line break and doubled quote', 'a,b\n"x, ""y""\nz",2', [{ a: 'x, "y"\nz', b: '2' }]],
    ['quote in the middle of a cell', 'a\nab"c,d"e', [{ a: 'abc,de' }]],
    ['unclosed quote takes the rest', 'a,b\n1,"open\n2,3\n', [{ a: '1', b: 'open\n2,3\n' }]],
    ['a line of an empty quoted cell is skipped', 'a\n""\nx', [{ a: 'x' }]],
    ['a line of white space is a row', 'a,b\n  \n', [{ a: '  ' }]],
    ['a line of one comma is a row of empty cells', 'a,b\n,\n', [{}]],
    ['header cells are trimmed, data cells are not', ' a , b \n 1 , 2 ', [{ a: ' 1 ', b: ' 2 ' }]],
    ['absent cells count as empty, extra cells are ignored', 'a,b,c\n1\n1,2,3,4', [{ a: '1' }, { a: '1', b: '2', c: '3' }]],
    ['a cell of spaces is not empty', 'a\n ', [{ a: ' ' }]],
    ['duplicate header names: the later non-empty cell wins in place', 'n,x,n\n1,2,3\n4,5,\n,6,7', [{ n: '3', x: '2' }, { n: '4', x: '5' }, { x: '6', n: '7' }]],
    ['an empty header name', 'a,,b\n1,2,3', [{ a: '1', '': '2', b: '3' }]],
    ['blank lines before the header', '\n\na\n1', [{ a: '1' }]],
    ['a quoted header', '"a,b",c\n1,2', [{ 'a,b': '1', c: '2' }]],
    ['quoted CR LF stays in the cell', 'a\n"x\r\ny"', [{ a: 'x\r\ny' }]],
    ['__proto__ is an ordinary field', '__proto__,a\n1,2', [JSON.parse('{"__proto__":"1","a":"2"}')]],
  ])('%s', (_, text, expected) => {
    const rows = parse_csv(text);
    expect(rows).toEqual(expected);
    expect(rows.map((r) => Object.getPrototypeOf(r))).toEqual(rows.map(() => Object.prototype));
  });
});

describe('parse_csv typed by the collection', () => {
  it.each<[string | null, string, unknown]>([
    ['int', '42', 42],
    ['int', ' -7x', -7],
    ['int', '4.7', 4],
    ['int', '12abc', 12],
    ['int', 'n/a', NaN],
    ['int', '+3', 3],
    ['int', '9007199254740991', 9007199254740991],
    // Beyond 2^53 an integer would change as a number: the cell stays text.
    ['int', '9007199254740993', '9007199254740993'],
    ['int', '-12345678901234567890 ', '-12345678901234567890 '],
    ['int', '0x1F', 0],
    ['int', '1e30', 1],
    ['number', '1e3', 1000],
    ['number', ' 2.5 ', 2.5],
    ['number', '   ', 0],
    ['number', '2.5kg', NaN],
    // Only decimal numbers are numbers.
    ['number', '0x1F', NaN],
    ['number', '0b101', NaN],
    ['number', '0o17', NaN],
    ['number', 'Infinity', NaN],
    ['number', '1e400', NaN],
    ['number', '1_000', NaN],
    ['number', '.5', 0.5],
    ['number', '5.', 5],
    ['number', '-1.5E-3', -0.0015],
    ['number', '+007', 7],
    ['boolean', 'TRUE', true],
    ['boolean', 'true', true],
    ['boolean', ' true', false],
    ['boolean', 'yes', false],
    ['text[]', 'a | b||c', ['a', 'b', '', 'c']],
    ['int[]', '1|2', ['1', '2']],
    ['text[]', 'solo', ['solo']],
    ['text', ' 42 ', ' 42 '],
    ['date', '2024-01-01', '2024-01-01'],
    [null, '42', '42'],
  ])('%s cell %j', (type, cell, value) => {
    const rows = parse_csv(`v\n"${cell}"`, typed({ v: type }));
    expect(rows).toHaveLength(1);
    expect(rows[0]!.v).toEqual(value);
  });

  it('the last of several properties of one name decides; other names stay texts', () => {
    const collection = typed({ age: 'text', other: 'int' });
    (collection.properties as object[]).push({ name: 'age', dataType: ['int'] });
    expect(parse_csv('age,name\n42,7', collection)).toEqual([{ age: 42, name: '7' }]);
  });

  // The server stores a property name with its first letter in lower case: "Age" is the property "age".
  it.each<[string, Record<string, string>, unknown]>([
    ['Age', { age: 'int' }, 42],
    ['age', { Age: 'int' }, 42],
    ['AGE', { age: 'int' }, '42'],
    ['aGE', { AGE: 'int' }, 42],
    ['Ages', { age: 'int' }, '42'],
  ])('a column %j is typed by properties %j as the server stores the names', (column, types, value) => {
    expect(parse_csv(`${column}\n42`, typed(types))).toEqual([{ [column]: value }]);
  });

  it('the reader names the int columns whose integers beyond 2^53 stayed text', () => {
    const reader = new CsvReader('id,n,big\n1,9007199254740993,2\n2,3,99999999999999999999\n', typed({ id: 'int', n: 'int', big: 'int' }));
    reader.step();
    expect(reader.rows).toEqual([{ id: 1, n: '9007199254740993', big: 2 }, { id: 2, n: 3, big: '99999999999999999999' }]);
    expect([...reader.large_integer_columns]).toEqual(['n', 'big']);
  });

  it('not-a-number is written as null in the editor', async () => {
    const rows = parse_csv('age\nn/a\n3', typed({ age: 'int' }));
    expect(await write_rows_json(rows)).toBe('[\n  {\n    "age": null\n  },\n  {\n    "age": 3\n  }\n]');
  });
});

describe('member order', () => {
  it('integer-like header names keep the order of the header', async () => {
    const rows = parse_csv('name,2024,10\nx,1,2\ny,,3');
    expect(Object.keys(rows[0]!)).toEqual(['10', '2024', 'name']);
    expect(row_names(rows[0]!)).toEqual(['name', '2024', '10']);
    expect(row_names(rows[1]!)).toEqual(['name', '10']);
    expect(await write_rows_json(rows)).toBe(
      '[\n  {\n    "name": "x",\n    "2024": "1",\n    "10": "2"\n  },\n  {\n    "name": "y",\n    "10": "3"\n  }\n]',
    );
  });
});

describe('reading in steps', () => {
  const text = 'id,note\r\n' + Array.from({ length: 500 }, (_, i) => `${i},"line ${i}\nwith ""quotes"", and commas"`).join('\r\n') + '\n\n';

  it.each([1, 7, 100, 4096])('gives the same rows with steps of %i characters', (budget) => {
    const reader = new CsvReader(text);
    let steps = 0;
    for (;;) {
      const { done, position } = reader.step(budget);
      steps++;
      expect(position).toBeLessThanOrEqual(text.length);
      if (done) break;
    }
    expect(reader.rows).toEqual(parse_csv(text));
    expect(reader.rows).toHaveLength(500);
    if (budget < 100) expect(steps).toBeGreaterThan(100);
  });

  it('a refused header ends the reading with its failure', () => {
    const reader = new CsvReader('a,b,c\n1,2,3', null, (names) => {
      if (names.length > 2) throw new Error('too many');
    });
    expect(() => reader.step()).toThrow('too many');
  });
});
