import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';
import { CSV_BOM, cell_text, csv_field, export_object, format_csv, jsonl_line, object_row, property_columns, spreadsheet_text, type ObjectRow } from './export_format.ts';

describe('the CSV writer', () => {
  it.each([
    ['plain', 'plain'],
    ['', ''],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\r', '"cr\r"'],
    [' blanks ', ' blanks '],
    ['naïve 😀', 'naïve 😀'],
  ])('writes %j as %j', (text, field) => {
    expect(csv_field(text)).toBe(field);
  });

  it.each([
    [undefined, ''],
    [null, ''],
    ['text', 'text'],
    [0, '0'],
    [-1.5, '-1.5'],
    [false, 'false'],
    [[1, 'a'], '[1,"a"]'],
    [{ b: { c: null } }, '{"b":{"c":null}}'],
  ])('a cell of %j is %j', (value, text) => {
    expect(cell_text(value)).toBe(text);
  });

  it('writes a header of the property names and one line per object, which a CSV reader reads back', () => {
    const rows: ObjectRow[] = [
      { id: 'id-1', properties: { title: 'a, "quoted"\nline', count: 3, nested: { x: [1, 2] } } },
      { id: 'id-2', properties: { count: null, extra: true } },
    ];
    const text = format_csv(rows);
    expect(text.split('\r\n')[0]).toBe(`${CSV_BOM}id,title,count,nested,extra`);
    expect(Papa.parse<string[]>(text.slice(CSV_BOM.length).trimEnd(), { newline: '\r\n' }).data).toEqual([
      ['id', 'title', 'count', 'nested', 'extra'],
      ['id-1', 'a, "quoted"\nline', '3', '{"x":[1,2]}', ''],
      ['id-2', '', '', '', 'true'],
    ]);
  });

  it.each([
    ['=1+2', "'=1+2"],
    ['+31 20 555', "'+31 20 555"],
    ['-5', "'-5"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\t=cmd', "'\t=cmd"],
    ['\r=cmd', "'\r=cmd"],
    ['a=b', 'a=b'],
    [' =x', ' =x'],
    ["'quoted", "'quoted"],
    ['', ''],
  ])('for spreadsheets, the text %j is written %j', (text, written) => {
    expect(spreadsheet_text(text)).toBe(written);
  });

  it('for spreadsheets guards text cells, the tenant cell included, but not numbers, and leaves the header alone', () => {
    const rows: ObjectRow[] = [{ id: 'id-1', tenant: '-t', properties: { f: '=HYPERLINK("x")', n: -1.5, l: ['=x'], o: { a: '+1' } } }];
    const lines = (guarded: boolean) => format_csv(rows, { columns: ['f', 'n', 'l', 'o'], spreadsheets: guarded }).split('\r\n');
    expect(lines(true)).toEqual([`${CSV_BOM}id,tenant,f,n,l,o`, `id-1,'-t,"'=HYPERLINK(""x"")",-1.5,"[""=x""]","{""a"":""+1""}"`, '']);
    expect(lines(false)[1]).toBe('id-1,-t,"=HYPERLINK(""x"")",-1.5,"[""=x""]","{""a"":""+1""}"');
  });

});

describe('JSON Lines', () => {
  const listed = {
    class: 'A', id: 'id-1', properties: { f: '=1+2', s: 'naïve', t: 'line\nbreak' }, vectors: { a: [0.25, -1e-7], b: [[1, 2]] },
    creationTimeUnix: 1, lastUpdateTimeUnix: 2,
  };
  it.each([
    ['a listed object is written exactly as the server gave it', listed, '', listed],
    ['a listed object gets the tenant it was read from', { ...listed, vector: [1] }, 'acme', { ...listed, vector: [1], tenant: 'acme' }],
    ['a tenant the server gave stays', { ...listed, tenant: 'acme' }, 'other', { ...listed, tenant: 'acme' }],
    ['a search result takes the listing\'s shape', { s: 'x', _additional: { id: 'id-2', distance: 0.1 } }, 't', { class: 'A', id: 'id-2', properties: { s: 'x' }, tenant: 't' }],
  ])('%s', (_, object, tenant, expected) => {
    const line = jsonl_line(export_object(object, 'A', tenant));
    expect(line.endsWith('}\n') && !line.slice(0, -1).includes('\n')).toBe(true);
    expect(JSON.parse(line)).toEqual(expected);
  });
});

describe('object rows', () => {
  it.each([
    ['a listed object', { class: 'C', id: 'id-1', properties: { a: 1 }, creationTimeUnix: 5 }, { id: 'id-1', properties: { a: 1 } }],
    ['a search result', { a: 1, b: null, _additional: { id: 'id-2', distance: 0.1 } }, { id: 'id-2', properties: { a: 1, b: null } }],
    ['a listed object without properties', { class: 'C', id: 'id-3' }, { id: 'id-3', properties: {} }],
  ])('%s', (_, object, expected) => {
    expect(object_row(object)).toEqual(expected);
  });

  it('names the columns in the order they first appear', () => {
    expect(property_columns([{ id: '1', properties: { b: 1, a: 2 } }, { id: '2', properties: { c: 1, a: 1 } }])).toEqual(['b', 'a', 'c']);
  });
});
