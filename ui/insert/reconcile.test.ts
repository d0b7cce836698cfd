import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import type { CollectionDefinition } from '../database/records.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpResponse } from '../transport/http_fetch.ts';
import { parse_csv } from './csv.ts';
import {
  collection_fits_rows, collection_has_fields, discover_fields, field_name_map, import_collection_name, infer_data_type, infer_properties,
  infer_value_type, rename_rows, rename_rows_in_steps, safe_field_name, unique_collection_name,
} from './inference.ts';
import { create_collection_from_import, NO_FIELDS_MESSAGE, reconcile_import } from './reconcile.ts';
import { make_row } from './rows.ts';
import { current_collection } from '../state/derived.ts';
import { reply } from '../transport/fake_reply.ts';

describe('import_collection_name', () => {
  it.each([
    ['my-data_2024.csv', 'MyData2024'],
    ['URL: data.json', 'Data'],
    ['2024 sales.csv', 'Imported2024Sales'],
    ['people.tsv.csv', 'PeopleTsv'],
    ['URL: data.example.org', 'DataExample'],
    ['URL: URL import', 'URLImport'],
    ['?!.,', 'ImportedCollection'],
    ['', 'Import'],
    ['URL:', 'Import'],
    ['products.csv', 'Products'],
    ['already CamelCase.json', 'AlreadyCamelCase'],
    ['URL: a/b/c.csv?x=1', 'C'],
    ['URL: report.csv#part', 'Report'],
    ['URL: ?only=query', 'OnlyQuery'],
    ['URL: ///', 'ImportedCollection'],
    ['no_extension', 'NoExtension'],
    ['trailing.dot.', 'TrailingDot'],
    ['caf\u00e9 menu.csv', 'CafMenu'],
    ['.csv', 'ImportedCollection'],
    ['v1.2.json', 'V12'],
  ])('%j gives %s', (label, name) => {
    expect(import_collection_name(label)).toBe(name);
  });
});

describe('unique_collection_name', () => {
  const loaded = [{ class: 'products' }, { class: 'Products2' }, { class: 'Other' }, { class: 'Products10' }];
  it.each([
    ['Products', 'Products3'],
    ['New', 'New'],
    ['other', 'other2'],
    ['Products1', 'Products1'],
  ])('%s gives %s', (name, expected) => {
    expect(unique_collection_name(name, loaded)).toBe(expected);
  });
  it('with nothing loaded, the name itself', () => expect(unique_collection_name('X', [])).toBe('X'));
});

describe('safe_field_name', () => {
  it.each([
    ['First Name', 'first_Name'],
    ['Title', 'title'],
    ['NAME', 'nAME'],
    ['e-mail', 'e_mail'],
    ['2nd', 'field_2nd'],
    ['?!', 'field_value'],
    ['Id', 'source_id'],
    ['id', 'source_id'],
    ['ID', 'source_id'],
    ['  padded  ', 'padded'],
    ['__private', 'private'],
    ['_id', 'source_id'],
    ['_Private', 'private'],
    ['Caf\u00e9', 'caf_'],
    ['caf\u00e9', 'caf_'],
    ['smile\u{1F600}', 'smile__'],
    ['\u{1F600}x', 'x'],
    ['9', 'field_9'],
    ['', 'field_value'],
    ['a_b', 'a_b'],
    ['ids', 'ids'],
  ])('%j gives %j', (name, safe) => {
    expect(safe_field_name(name)).toBe(safe);
  });
});

describe('field names', () => {
  it('discovers the fields of the first 50 rows, without empty names and names beginning with "_"', () => {
    const rows = [{ a: 1, _x: 1, '': 2 }, { class: 'C', properties: { b: 1, a: 2 } }, ...Array.from({ length: 48 }, () => ({ c: 1 })), { late: 1 }];
    expect(discover_fields(rows)).toEqual(['a', 'b', 'c']);
  });

  it.each<[string[], [string, string][]]>([
    [['Name', 'name', 'NAME'], [['Name', 'name'], ['name', 'name_2'], ['NAME', 'nAME_3']]],
    [['id', 'ID'], [['id', 'source_id'], ['ID', 'source_id_2']]],
    [['a b', 'a_b', 'a-b'], [['a b', 'a_b'], ['a_b', 'a_b_2'], ['a-b', 'a_b_3']]],
    [['x', 'x_2', 'X'], [['x', 'x'], ['x_2', 'x_2'], ['X', 'x_3']]],
    [['Title', 'Year'], [['Title', 'title'], ['Year', 'year']]],
  ])('field_name_map of %j', (names, entries) => {
    const row = make_row(names.map((n, i) => [n, i]));
    expect([...field_name_map([row])]).toEqual(entries);
  });

  it('rename_rows keeps wrapped rows wrapped and drops fields without an entry', () => {
    const rows = [{ 'First Name': 'a', _skip: 1, id: 7 }, { class: 'C', properties: { id: 8, extra: 1 }, vector: [1] }];
    const map = new Map([
      ['First Name', 'First_Name'],
      ['id', 'source_id'],
    ]);
    const renamed = rename_rows(rows, map);
    expect(renamed).toEqual([{ First_Name: 'a', source_id: 7 }, { class: 'C', properties: { source_id: 8 }, vector: [1] }]);
    expect(Object.keys(renamed[1]!)).toEqual(['class', 'properties', 'vector']);
    expect(rows[1]!.properties).toEqual({ id: 8, extra: 1 });
  });

  it('renaming in steps gives the same rows', async () => {
    const rows = Array.from({ length: 12_345 }, (_, i) => ({ 'a b': i }));
    const map = field_name_map(rows);
    let pauses = 0;
    const stepped = await rename_rows_in_steps(rows, map, async () => void pauses++);
    expect(stepped).toEqual(rename_rows(rows, map));
    expect(pauses).toBe(3);
  });

  // Names compare as the server stores them: the first letter in lower case, on both sides.
  it.each<[string[], boolean]>([
    [[], false],
    [['a', 'B'], true],
    [['A', 'b'], true],
    [['a', 'bB'], false],
    [['aa'], false],
    [['AA'], true],
    // Two names the server would store as one property never fit as they are.
    [['a', 'A'], false],
  ])('collection_has_fields of a collection with a, B and aA, for %j, is %s', (names, fits) => {
    expect(collection_has_fields({ class: 'C', properties: [{ name: 'a' }, { name: 'B' }, { name: 'aA' }] }, names)).toBe(fits);
  });

  it('collection_fits_rows', () => {
    const c = { class: 'C', properties: [{ name: 'a' }, { name: 'B' }] };
    expect(collection_has_fields({ class: 'E' }, ['a'])).toBe(false);
    expect(collection_fits_rows(c, [{ a: 1, _meta: 2 }])).toBe(true);
    expect(collection_fits_rows(c, [{ A: 1, b: 2 }])).toBe(true);
    expect(collection_fits_rows(c, [{ _meta: 2 }])).toBe(false);
  });
});

describe('type inference', () => {
  it.each<[unknown[], string]>([
    [[], 'text'],
    [[null, undefined], 'text'],
    [[true, false, null], 'boolean'],
    [[1, 2, 3.0], 'int'],
    [[1, 2.5, null], 'number'],
    [[1, NaN], 'text'],
    [[1, Infinity], 'text'],
    [[{}, { a: 1 }], 'object'],
    [[1, 'x'], 'text'],
    [[true, 1], 'text'],
    [[[1]], 'text'],
  ])('infer_value_type(%j) = %s', (values, type) => {
    expect(infer_value_type(values)).toBe(type);
  });

  it.each<[unknown[], string[]]>([
    [[1, 2.5, null], ['number']],
    [[true, false], ['boolean']],
    [[['a'], ['b', 'c']], ['text[]']],
    [[[1], [2, 3]], ['int[]']],
    [[[1.5], []], ['number[]']],
    [[[true]], ['boolean[]']],
    [[[], []], ['text[]']],
    [[[{ a: 1 }], [{ b: 2 }]], ['object[]']],
    [[{ a: 1 }], ['object']],
    [[null, null], ['text']],
    [[[1], 2], ['text']],
    [[[[1]]], ['text[]']],
    [[[1, 'a']], ['text[]']],
  ])('infer_data_type(%j) = %j', (values, type) => {
    expect(infer_data_type(values)).toEqual(type);
  });

  it('infer_properties reads the first 100 rows and sets the index flags by type', () => {
    const rows = [
      { n: 1, t: 'a', b: true, l: ['x'], o: { k: 1 }, lo: [{ k: 1 }], z: null, _hidden: 1, '': 3 },
      { n: 2.5, li: [1] },
      ...Array.from({ length: 98 }, () => ({})),
      { late: 'never' },
    ];
    expect(infer_properties(rows)).toEqual([
      { name: 'n', dataType: ['number'], indexFilterable: true, indexRangeFilters: true },
      { name: 't', dataType: ['text'], indexFilterable: true, indexSearchable: true },
      { name: 'b', dataType: ['boolean'], indexFilterable: true },
      { name: 'l', dataType: ['text[]'], indexFilterable: true, indexSearchable: true },
      { name: 'o', dataType: ['object'], indexFilterable: true },
      { name: 'lo', dataType: ['object[]'], indexFilterable: true },
      { name: 'z', dataType: ['text'], indexFilterable: true, indexSearchable: true },
      { name: 'li', dataType: ['int[]'], indexFilterable: true },
    ]);
    expect(Object.keys(infer_properties([{ n: 1 }])[0]!)).toEqual(['name', 'dataType', 'indexFilterable', 'indexRangeFilters']);
  });

  it('CSV columns unknown to the current collection are all texts', () => {
    expect(infer_properties(parse_csv('price,count,ok\n1.5,2,true')).map((p) => p.dataType[0])).toEqual(['text', 'text', 'text']);
  });
});

// ------------------------------------------------------------------ reconciliation with a database


const ARTICLE: CollectionDefinition = { class: 'Article', vectorizer: 'text2vec-openai', properties: [{ name: 'title' }, { name: 'body' }] };
const PEOPLE: CollectionDefinition = { class: 'People', vectorizer: 'none', properties: [{ name: 'First_Name' }, { name: 'source_id' }] };
const PRODUCTS: CollectionDefinition = { class: 'Products', vectorizer: 'none', properties: [{ name: 'sku' }, { name: 'price' }] };
const SHOP: CollectionDefinition = { class: 'Shop', properties: [{ name: 'sku' }, { name: 'price' }, { name: 'extra' }] };

function setup(over: Partial<WorkbenchState> = {}, answer: (url: string, body: string) => HttpResponse = () => reply(200, '{}')) {
  const calls: { url: string; method: string; headers: Record<string, string>; body: string }[] = [];
  const fetch: HttpFetch = async (target, options) => {
    const call = { url: String(target), method: String(options?.method), headers: options?.headers as Record<string, string>, body: String(options?.body) };
    calls.push(call);
    return answer(call.url, call.body);
  };
  const wb: Workbench = {
    ...test_workbench({ loaded_schema: { classes: [ARTICLE, SHOP, PEOPLE, PRODUCTS] }, selected_collection_name: 'Article', ...over }, fetch),
  };
  return { wb, calls };
}

describe('reconcile_import', () => {
  it('rows whose fields the current collection has pass as they came, also with unknown fields after row 50', async () => {
    const { wb, calls } = setup();
    const rows = [...Array.from({ length: 50 }, () => ({ title: 't' })), { title: 'u', unknown: 1 }];
    const outcome = await reconcile_import(wb, 'x.csv', rows);
    expect(outcome.notice).toBe('');
    expect(outcome.rows).toBe(rows);
    expect(outcome.rename).toBeNull();
    expect(calls).toEqual([]);
    expect(state_of(wb).selected_collection_name).toBe('Article');
  });

  it('the current collection under safe names: the rows are rewritten and the notice lists the pairs', async () => {
    const { wb } = setup({ selected_collection_name: 'People' });
    const outcome = await reconcile_import(wb, 'people.csv', [{ 'First Name': 'Ada', id: '1', _meta: 'x' }]);
    expect(outcome).toEqual({
      notice: 'Renamed First Name to first_Name, id to source_id to match People.',
      rows: [{ first_Name: 'Ada', source_id: '1' }],
      rename: new Map([['First Name', 'first_Name'], ['id', 'source_id']]),
    });
  });

  it('capitalised columns fit and are typed by the properties the server stored under lower-case names', async () => {
    const movie: CollectionDefinition = { class: 'Movie', properties: [{ name: 'title', dataType: ['text'] }, { name: 'plot' }, { name: 'year', dataType: ['int'] }] };
    const { wb, calls } = setup({ loaded_schema: { classes: [movie] }, selected_collection_name: 'Movie' });
    const rows = parse_csv('Title,Plot,Year\nAlien,A ship,1979\n', movie);
    expect(rows).toEqual([{ Title: 'Alien', Plot: 'A ship', Year: 1979 }]);
    expect(await reconcile_import(wb, 'movies.csv', rows)).toEqual({ notice: '', rows, rename: null });
    expect(calls).toEqual([]);
  });

  it('a collection created from an import takes the names the server stores, and the same file imported again fits it', async () => {
    const { wb, calls } = setup({ loaded_schema: { classes: [ARTICLE] } }, (_, body) => reply(200, body));
    const csv = 'First_Name,Age\nAda,36\n';
    const first = await reconcile_import(wb, 'people.csv', parse_csv(csv, current_collection(state_of(wb))));
    expect(first.notice).toBe('Created People from people.csv because the selected collection schema did not match. Renamed First_Name to first_Name, Age to age.');
    expect(first.rows).toEqual([{ first_Name: 'Ada', age: '36' }]);
    expect(JSON.parse(calls[0]!.body).properties.map((p: { name: string }) => p.name)).toEqual(['first_Name', 'age']);
    const again = parse_csv(csv, current_collection(state_of(wb)));
    expect(await reconcile_import(wb, 'people.csv', again)).toEqual({ notice: '', rows: again, rename: null });
    expect(calls).toHaveLength(1);
  });

  it('wrapped rows naming another class go to the collection the import chose, in every outcome', async () => {
    const wrapped = (cls: string, properties: object) => ({ id: 'x', class: cls, properties, vector: [1] });
    const current = setup();
    const kept = [wrapped('Article', { title: 'a' }), { title: 'b' }];
    expect((await reconcile_import(current.wb, 'x.json', kept)).rows).toBe(kept);
    const other = await reconcile_import(current.wb, 'x.json', [wrapped('Other', { title: 'a' }), { title: 'b' }, wrapped('', { body: 'c' })]);
    expect(other.rows).toEqual([wrapped('Article', { title: 'a' }), { title: 'b' }, wrapped('Article', { body: 'c' })]);
    expect(Object.keys(other.rows[0]!)).toEqual(['id', 'class', 'properties', 'vector']);

    const renamed = setup({ selected_collection_name: 'People' });
    expect((await reconcile_import(renamed.wb, 'x.json', [wrapped('Other', { 'First Name': 'a' })])).rows).toEqual([wrapped('People', { first_Name: 'a' })]);
    const switched = setup();
    expect((await reconcile_import(switched.wb, 'x.json', [wrapped('Article', { sku: 'a' })])).rows).toEqual([wrapped('Shop', { sku: 'a' })]);
    const created = setup({}, (_, body) => reply(200, body));
    expect((await reconcile_import(created.wb, 'fresh.json', [wrapped('Article', { fresh: 'a' })])).rows).toEqual([wrapped('Fresh', { fresh: 'a' })]);
  });

  it('another collection named like the source wins over an earlier one that fits', async () => {
    const { wb } = setup({ current_view: 'insert', insert_text: 'typed', insert_result: { success_count: 1, failure_count: 0, errors: [] } });
    const outcome = await reconcile_import(wb, 'URL: shop.json', [{ sku: 'a', price: 1 }]);
    expect(outcome.notice).toBe('Using Shop because it matches this import.');
    const state = state_of(wb);
    expect([state.selected_collection_name, state.open_collection_choice, state.current_view, state.insert_result]).toEqual(['Shop', 'Shop', 'insert', null]);
  });

  it('the first collection that fits as is, then the first that has the safe names', async () => {
    const first = setup();
    expect((await reconcile_import(first.wb, 'items.csv', [{ sku: 'a' }])).notice).toBe('Using Shop because it matches this import.');
    const second = setup();
    const outcome = await reconcile_import(second.wb, 'items.csv', [{ 'First Name': 'Ada' }]);
    expect(outcome).toEqual({
      notice: 'Using People because it matches this import. Renamed First Name to first_Name.',
      rows: [{ first_Name: 'Ada' }],
      rename: new Map([['First Name', 'first_Name']]),
    });
    expect(state_of(second.wb).selected_collection_name).toBe('People');
  });

  it('nothing fits: creates the collection named after the source, unique, with inferred properties, and makes it current', async () => {
    const { wb, calls } = setup(
      { connection_type: 'cluster', api_key: 'key', endpoint_text: 'db.example.org', insert_mode: 'batch', loaded_schema: { classes: [ARTICLE, PRODUCTS], other: 1 } },
      () => reply(200, '{"class":"Products2","vectorizer":"text2vec-openai","moduleConfig":{"x":1}}'),
    );
    const outcome = await reconcile_import(wb, 'products.csv', [{ 'Product Name': 'A', price: 1.5, _id: 'x' }]);
    expect(outcome).toEqual({
      notice: 'Created Products2 from products.csv because the selected collection schema did not match. Renamed Product Name to product_Name.',
      rows: [{ product_Name: 'A', price: 1.5 }],
      rename: new Map([['Product Name', 'product_Name'], ['price', 'price']]),
    });
    expect(calls).toHaveLength(1);
    expect(calls[0]!.url).toBe('https://db.example.org/v1/schema');
    expect(calls[0]!.method).toBe('POST');
    expect(Object.entries(calls[0]!.headers)).toEqual([
      ['Content-Type', 'application/json'],
      ['Authorization', 'Bearer key'],
      ['X-Weaviate-Api-Key', 'key'],
    ]);
    expect(calls[0]!.body).toBe(
      '{"class":"Products2","description":"Auto-created from products.csv","vectorizer":"text2vec-openai","properties":[' +
        '{"name":"product_Name","dataType":["text"],"indexFilterable":true,"indexSearchable":true},' +
        '{"name":"price","dataType":["number"],"indexFilterable":true,"indexRangeFilters":true}]}',
    );
    const state = state_of(wb);
    const created = (state.loaded_schema as { classes: CollectionDefinition[] }).classes.at(-1)!;
    expect(Object.keys(created)).toEqual(['class', 'description', 'vectorizer', 'properties', 'moduleConfig']);
    expect(created.properties).toEqual(JSON.parse(calls[0]!.body).properties);
    expect((state.loaded_schema as { other: number }).other).toBe(1);
    expect([state.selected_collection_name, state.open_collection_choice, state.current_view]).toEqual(['Products2', 'Products2', 'insert']);
    expect(JSON.parse(state.insert_text)).toEqual([{ product_Name: '', price: 0 }]);
  });

  it.each<[Partial<WorkbenchState>, string]>([
    [{ selected_collection_name: 'People', provider_api_key: '' }, 'none'],
    [{ selected_collection_name: 'People', provider_api_key: ' sk-1 ' }, 'text2vec-openai'],
    [{ selected_collection_name: 'Article', provider_api_key: '' }, 'text2vec-openai'],
    [{ loaded_schema: { classes: [{ class: 'Z', vectorizer: 'text2vec-cohere', properties: [{ name: 'q' }] }] }, selected_collection_name: 'Z' }, 'text2vec-cohere'],
    [{ loaded_schema: { classes: [{ class: 'Z', vectorizer: '', properties: [{ name: 'q' }] }] }, selected_collection_name: 'Z' }, 'none'],
    [{ loaded_schema: {} }, 'none'],
  ])('the vectorizer of a new collection (%#)', async (over, vectorizer) => {
    const { wb, calls } = setup(over);
    await reconcile_import(wb, 'new.csv', [{ fresh: 'x' }]);
    expect(JSON.parse(calls[0]!.body).vectorizer).toBe(vectorizer);
  });

  it('a URL source is described without its prefix', async () => {
    const { wb, calls } = setup();
    const outcome = await reconcile_import(wb, 'URL: data.json', [{ fresh: 'x' }]);
    expect(JSON.parse(calls[0]!.body).description).toBe('Auto-created from data.json');
    expect(outcome.notice).toBe('Created Data from data.json because the selected collection schema did not match.');
  });

  it('rows holding only members beginning with "_" fail before any request', async () => {
    const { wb, calls } = setup();
    const before = state_of(wb);
    await expect(reconcile_import(wb, 'x.csv', [{ _a: 1 }, { _b: 2 }])).rejects.toThrow(NO_FIELDS_MESSAGE);
    expect(calls).toEqual([]);
    expect(state_of(wb)).toBe(before);
  });

  it('a refusal names the collection, the status and up to 400 characters of the reply; nothing changes', async () => {
    const long = `  ${'e'.repeat(500)}  `;
    const { wb } = setup({}, () => reply(422, long, 'Unprocessable Entity'));
    const before = state_of(wb);
    await expect(reconcile_import(wb, 'fresh.csv', [{ q: 1 }])).rejects.toThrow(`Unable to create Fresh: Weaviate returned 422 Unprocessable Entity - ${'e'.repeat(400)}`);
    expect(state_of(wb)).toBe(before);
    const empty = setup({}, () => reply(500, '   ', 'Internal Server Error'));
    await expect(reconcile_import(empty.wb, 'fresh.csv', [{ q: 1 }])).rejects.toThrow(/^Unable to create Fresh: Weaviate returned 500 Internal Server Error$/);
  });

  it('a reply that is not JSON leaves the definition as sent', async () => {
    const { wb, calls } = setup({}, () => reply(200, 'created'));
    const created = await create_collection_from_import(wb, 'fresh.csv', [{ q: 1 }], 'Fresh');
    expect(created.definition).toEqual(JSON.parse(calls[0]!.body));
    expect(created.pairs).toEqual([]);
  });

  it('the schema update applies to the schema of the moment the reply arrives, replacing a name equal ignoring case in its place', async () => {
    let release: (r: HttpResponse) => void = () => undefined;
    const { wb } = setup({ loaded_schema: { classes: [ARTICLE] } });
    wb.fetch = () => new Promise((resolve) => (release = resolve));
    const running = reconcile_import(wb, 'fresh.csv', [{ q: 1 }]);
    await Promise.resolve();
    set_state(wb, { loaded_schema: { classes: [ARTICLE, { class: 'FRESH' }, PEOPLE] } });
    release(reply(200, '{}'));
    await running;
    expect((state_of(wb).loaded_schema as { classes: CollectionDefinition[] }).classes.map((c) => c.class)).toEqual(['Article', 'Fresh', 'People']);
  });

  it('without a schema at the moment of the reply, the schema holds only the new collection', async () => {
    let release: (r: HttpResponse) => void = () => undefined;
    const { wb } = setup();
    wb.fetch = () => new Promise((resolve) => (release = resolve));
    const running = create_collection_from_import(wb, 'fresh.csv', [{ q: 1 }], 'Fresh');
    await Promise.resolve();
    set_state(wb, { loaded_schema: null });
    release(reply(200, '{}'));
    await running;
    expect(state_of(wb).loaded_schema).toEqual({ classes: [expect.objectContaining({ class: 'Fresh' })] });
  });

  it('schema mode and empty rows change nothing', async () => {
    const { wb, calls } = setup({ insert_mode: 'schema' });
    expect(await reconcile_import(wb, 'x.csv', [{ fresh: 1 }])).toEqual({ notice: '', rows: [{ fresh: 1 }], rename: null });
    expect(await reconcile_import(setup().wb, 'x.csv', [])).toEqual({ notice: '', rows: [], rename: null });
    expect(calls).toEqual([]);
  });

  it('works with the collections of the moment the import started', async () => {
    const { wb, calls } = setup();
    const context = state_of(wb);
    set_state(wb, { loaded_schema: { classes: [] }, selected_collection_name: '' });
    expect((await reconcile_import(wb, 'x.csv', [{ title: 'a' }], { context })).notice).toBe('');
    expect(calls).toEqual([]);
  });
});
