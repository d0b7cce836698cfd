import { describe, expect, it } from 'vitest';
import { embedText } from './embedder.js';
import { runGraphql } from './graphql.js';
import { Database } from './model.js';
import type { ClassDef, JsonObject, PropertyDef } from './model.js';
import { bm25Search, formatFloat32 } from './search.js';

const textProp = (name: string): PropertyDef => ({
  name, dataType: ['text'], indexFilterable: true, indexRangeFilters: false, indexSearchable: true, tokenization: 'word',
});

function makeClass(name: string, vectorizer: string, properties: PropertyDef[] = [textProp('title')]): ClassDef {
  return {
    class: name,
    vectorizer,
    vectorIndexType: 'hnsw',
    properties,
    invertedIndexConfig: { bm25: { b: 0.75, k1: 1.2 }, stopwords: { preset: 'en', additions: null, removals: null } },
    vectorIndexConfig: { distance: 'cosine' },
    multiTenancyConfig: {},
    replicationConfig: {},
    shardingConfig: {},
  };
}

const id = (n: number) => `00000000-0000-0000-0000-${String(n).padStart(12, '0')}`;

function put(db: Database, className: string, n: number, properties: JsonObject, vector?: number[]) {
  db.objectsOf(className).set(id(n), {
    class: className, id: id(n), properties, vector, creationTimeUnix: 1700000000000 + n, lastUpdateTimeUnix: 1700000000000 + n,
  });
}

/** Articles (text2vec) and Notes (no vectorizer), three objects each. */
function fixture(articleVectorizer = 'text2vec-contextionary'): Database {
  const db = new Database();
  db.addClass(makeClass('Article', articleVectorizer, [textProp('title'), { ...textProp('year'), dataType: ['int'] }]));
  db.addClass(makeClass('Note', 'none'));
  ['quick brown fox', 'lazy dog', 'quick dog runs'].forEach((title, i) => {
    put(db, 'Article', i + 1, { title, year: 2000 + i }, embedText(`Article ${title}`));
    put(db, 'Note', i + 1, { title });
  });
  return db;
}

const ctx = { headers: {} };
/** The reply as the wire sees it: member order matters. */
const wire = (db: Database, request: unknown, context: Parameters<typeof runGraphql>[2] = ctx) => {
  const { status, body } = runGraphql(db, request, context);
  return { status, json: JSON.stringify(body) };
};
const validationError = (message: string, line: number, column: number) =>
  JSON.stringify({ errors: [{ locations: [{ column, line }], message, path: null }] });

describe('runGraphql', () => {
  it('runs bm25 with results ordered by score and keys sorted', () => {
    const db = fixture();
    const query = '{ Get { Article(bm25: {query: "the quick dog"}) { title _additional { score id distance } } } }';
    const expected = bm25Search(db, db.getClass('Article')!, 'quick dog').map((h) => ({
      _additional: { distance: null, id: h.object.id, score: formatFloat32(h.score) },
      title: h.object.properties.title,
    }));
    expect(expected.map((e) => e.title)).toEqual(['quick dog runs', 'lazy dog', 'quick brown fox']);
    expect(wire(db, { query })).toEqual({ status: 200, json: JSON.stringify({ data: { Get: { Article: expected } } }) });
  });

  it('fills distance and certainty only for vector searches', () => {
    const { body } = runGraphql(fixture(), {
      query: '{ Get { Article(nearText: {concepts: ["quick dog runs"]}, limit: 1) { title _additional { distance certainty score } } } }',
    }, ctx);
    expect(body).toEqual({
      data: { Get: { Article: [{ _additional: { certainty: expect.any(Number), distance: expect.any(Number), score: '0' }, title: 'quick dog runs' }] } },
    });
  });

  it.each([
    [
      'nearText on a class without vectorizer',
      '{ Get { Note(nearText: {concepts: ["x"]}) { title } } }',
      validationError('Unknown argument "nearText" on field "Note" of type "GetObjectsObj". Did you mean "nearObject" or "nearVector"?', 1, 14),
    ],
    [
      'unknown class',
      '{ Get { Xyzzy { title } } }',
      validationError('Cannot query field "Xyzzy" on type "GetObjectsObj".', 1, 9),
    ],
    [
      'syntax error',
      '{ Get {',
      // graphql-go words it with the line and a caret under the column.
      validationError('Syntax Error GraphQL request (1:8) Expected Name, found EOF\n\n1: { Get {\n          ^\n', 1, 8),
    ],
    [
      'hybrid without vectorizer',
      '{ Get { Note(hybrid: {query: "dog"}) { title } } }',
      JSON.stringify({
        data: { Get: { Note: null } },
        errors: [{ locations: [{ column: 9, line: 1 }], message: 'VectorFromInput was called without vectorizer on class Note for input dog', path: ['Get', 'Note'] }],
      }),
    ],
  ])('%s', (_name, query, json) => {
    expect(wire(fixture(), { query })).toEqual({ status: 200, json });
  });

  it.each([
    ['a filtered page', 'where: {path: ["year"], operator: GreaterThan, valueInt: 0}, limit: 25, offset: 9990', 'explorer: list class: search', '9990', '25'],
    ['a sorted page', 'sort: [{path: ["year"]}], limit: 10001', 'explorer: list class: search', '0', '10001'],
    ['a keyword search', 'bm25: {query: "dog"}, limit: 10, offset: 9995', 'explorer: get class: vector search', '9995', '10'],
    ['a semantic search', 'nearText: {concepts: ["dog"]}, limit: 10, offset: 9995', 'explorer: get class: concurrentTargetVectorSearch: explorer: get class: vector search', '9995', '10'],
  ])('refuses %s beyond the result window as the real server does', (_name, args, prefix, offset, limit) => {
    const { body } = runGraphql(fixture(), { query: `{ Get { Article(${args}) { title } } }` }, ctx);
    expect(body).toMatchObject({
      data: { Get: { Article: null } },
      errors: [{
        message:
          `${prefix}: invalid pagination params: query maximum results exceeded: the total limit calculated from the provided offset '${offset}' and limit '${limit}' ` +
          "exceeds the configured value for QUERY_MAXIMUM_RESULTS '10000'. If you've supplied a negative offset or limit, this may be an underflow error",
        path: ['Get', 'Article'],
      }],
    });
    // Up to the window the page is answered.
    expect(runGraphql(fixture(), { query: '{ Get { Article(limit: 10, offset: 9990) { title } } }' }, ctx).body).toEqual({ data: { Get: { Article: [] } } });
  });

  it('answers a reference with the objects it points to, in the classes asked', () => {
    const db = fixture();
    db.addClass(makeClass('Review', 'none', [textProp('title'), { ...textProp('about'), dataType: ['Article', 'Note'] }]));
    put(db, 'Review', 1, { title: 'r', about: [{ beacon: `weaviate://localhost/Article/${id(2)}` }, { beacon: `weaviate://localhost/Note/${id(3)}` }, { beacon: `weaviate://localhost/${id(1)}` }] });
    const query = '{ Get { Review { about { ... on Article { title _additional { id } } ... on Note { title } } } } }';
    expect(runGraphql(db, { query }, ctx).body).toEqual({
      data: { Get: { Review: [{ about: [{ _additional: { id: id(2) }, title: 'lazy dog' }, { title: 'quick dog runs' }, { _additional: { id: id(1) }, title: 'quick brown fox' }] }] } },
    });
  });

  it('runs hybrid with alpha 0 as pure keyword search on a class without vectorizer', () => {
    const { body } = runGraphql(fixture(), { query: '{ Get { Note(hybrid: {query: "dog", alpha: 0}) { title _additional { score } } } }' }, ctx);
    expect(body).toEqual({
      data: { Get: { Note: [{ _additional: { score: '1' }, title: 'lazy dog' }, { _additional: { score: '0' }, title: 'quick dog runs' }] } },
    });
  });

  it('needs an OpenAI key for text2vec-openai', () => {
    const db = fixture('text2vec-openai');
    const query = '{ Get { Article(nearText: {concepts: ["dog"]}) { title } } }';
    expect(runGraphql(db, { query }, ctx).body).toMatchObject({
      data: { Get: { Article: null } },
      errors: [{ message: 'no api key found neither in request header: X-Openai-Api-Key nor in environment variable under OPENAI_APIKEY', path: ['Get', 'Article'] }],
    });
    expect(runGraphql(db, { query }, { headers: { 'x-openai-api-key': 'sk-test' } }).body).not.toHaveProperty('errors');
  });

  it.each([
    ['empty query', fixture(), { query: '' }, 'query cannot be empty'],
    ['missing query', fixture(), {}, 'query cannot be empty'],
    ['no classes', new Database(), { query: '{ Get { X { y } } }' }, 'no graphql provider present, this is most likely because no schema is present. Import a schema first!'],
  ])('answers 422 for %s', (_name, db, request, message) => {
    expect(runGraphql(db, request, ctx)).toEqual({ status: 422, body: { error: [{ message }] } });
  });

  it('lists 100 objects by default, ascending by id, with offset, limit and after', () => {
    const db = new Database();
    db.addClass(makeClass('Many', 'none'));
    for (let n = 105; n >= 1; n--) put(db, 'Many', n, { title: `t${n}` });
    const ids = (args: string) => {
      const { body } = runGraphql(db, { query: `{ Get { Many${args} { _additional { id } } } }` }, ctx);
      return (body as { data: { Get: { Many: Array<{ _additional: { id: string } }> } } }).data.Get.Many.map((o) => o._additional.id);
    };
    const all = ids('');
    expect(all).toHaveLength(100);
    expect(all.slice(0, 2)).toEqual([id(1), id(2)]);
    expect(ids('(limit: 2, offset: 3)')).toEqual([id(4), id(5)]);
    expect(ids(`(limit: 2, after: "${id(103)}")`)).toEqual([id(104), id(105)]);
  });

  describe('where, sort and the cursor', () => {
    // Stored out of id order: a filtered listing keeps the order of storing, a plain one the id order.
    const db = new Database();
    const prop = (name: string, dataType: string, extra: Partial<PropertyDef> = {}): PropertyDef => ({ ...textProp(name), dataType: [dataType], ...extra });
    db.addClass(makeClass('Shelf', 'none', [prop('title', 'text'), prop('code', 'text', { tokenization: 'field' }), prop('n', 'int'), prop('tags', 'text[]'), prop('when', 'date'), prop('hidden', 'text', { indexFilterable: false })]));
    put(db, 'Shelf', 3, { title: 'Red apple pie', code: 'A-1', n: 3, tags: ['fruit', 'red'], when: '2024-01-02T00:00:00Z' });
    put(db, 'Shelf', 1, { title: 'Green pear', code: 'B-2', n: 10, tags: ['fruit'], when: '2023-06-01T12:00:00Z' });
    put(db, 'Shelf', 2, { title: 'Blue "berry" jam', code: 'C\\3', n: -2 });
    const titles = (args: string) => {
      const { body } = runGraphql(db, { query: `{ Get { Shelf${args} { title } } }` }, ctx);
      const reply = body as { data?: { Get: { Shelf: Array<{ title: string }> | null } }; errors?: Array<{ message: string }> };
      return reply.errors ? reply.errors[0]!.message : reply.data!.Get.Shelf!.map((o) => o.title);
    };

    it.each([
      ['', ['Green pear', 'Blue "berry" jam', 'Red apple pie']],
      ['(where: {path: ["n"], operator: GreaterThan, valueInt: 0})', ['Red apple pie', 'Green pear']],
      ['(where: {path: ["title"], operator: Equal, valueText: "Blue \\"berry\\" jam"})', ['Blue "berry" jam']],
      ['(where: {path: ["title"], operator: Like, valueText: "Gr?en*"})', ['Green pear']],
      ['(where: {path: ["code"], operator: Equal, valueText: "C\\\\3"})', ['Blue "berry" jam']],
      ['(where: {path: ["code"], operator: Like, valueText: "a-*"})', []],
      ['(where: {path: ["tags"], operator: ContainsAll, valueText: ["fruit", "red"]})', ['Red apple pie']],
      ['(where: {path: ["tags"], operator: NotEqual, valueText: "red"})', ['Green pear', 'Blue "berry" jam']],
      ['(where: {path: ["when"], operator: LessThan, valueDate: "2024-01-01T00:00:00+01:00"})', ['Green pear']],
      ['(where: {operator: Or, operands: [{path: ["n"], operator: LessThan, valueInt: 0}, {path: ["code"], operator: Equal, valueText: "A-1"}]})', ['Red apple pie', 'Blue "berry" jam']],
      ['(sort: [{path: ["n"], order: desc}])', ['Green pear', 'Red apple pie', 'Blue "berry" jam']],
      ['(sort: [{path: ["tags"], order: asc}], limit: 2, offset: 1)', ['Green pear', 'Red apple pie']],
      // The object's own id sorts like a text property, also with a filter.
      ['(where: {path: ["n"], operator: GreaterThan, valueInt: 0}, sort: [{path: ["_id"], order: asc}])', ['Green pear', 'Red apple pie']],
      ['(sort: [{path: ["id"], order: desc}])', ['Red apple pie', 'Blue "berry" jam', 'Green pear']],
      [`(after: "${id(1)}", limit: 5)`, ['Blue "berry" jam', 'Red apple pie']],
      ['(where: {path: ["n"], operator: Equal, valueText: "x"})', 'invalid \'where\' filter: data type filter cannot use "valueText" on type "int", use "valueInt" instead'],
      ['(where: {path: ["hidden"], operator: Equal, valueText: "x"})', "Filtering by property 'hidden' requires inverted index. Is `indexFilterable` option of property 'hidden' enabled? Set it to `true` or leave empty"],
      [`(where: {path: ["n"], operator: GreaterThan, valueInt: 0}, after: "${id(1)}", limit: 1)`, "cursor api: invalid 'after' parameter: where cannot be set with after and limit parameters"],
      ['(sort: {path: ["nope"]})', "invalid 'sort' parameter: sort parameter at position 0: no such prop with name 'nope' found in class 'Shelf' in the schema. Check your schema files for which properties in this class are available"],
    ])('%s', (args, expected) => {
      expect(titles(args)).toEqual(expected);
    });
  });

  it('honours variables and operationName, and Aggregate counts', () => {
    const query = `
      query Other { Get { Note { title } } }
      query Pick($q: String, $n: Int) {
        Get { Note(bm25: {query: $q}, limit: $n) { title } }
        Aggregate { Note { meta { count } } }
      }`;
    const { body } = runGraphql(fixture(), { query, operationName: 'Pick', variables: { q: 'dog', n: 1 } }, ctx);
    expect(body).toEqual({ data: { Aggregate: { Note: [{ meta: { count: 3 } }] }, Get: { Note: [{ title: 'lazy dog' }] } } });
  });

  it('geo coordinates and phone numbers are answered only with sub-fields; a blob is a plain text field', () => {
    const db = new Database();
    db.addClass(makeClass('Place', 'none', [
      textProp('name'),
      { ...textProp('location'), dataType: ['geoCoordinates'] },
      { ...textProp('phone'), dataType: ['phoneNumber'] },
      { ...textProp('image'), dataType: ['blob'] },
    ]));
    put(db, 'Place', 1, { name: 'harbour', location: { latitude: 52.5, longitude: 4.25 }, phone: { input: '+31 20 1234567' }, image: 'aGk=' });
    // The real server names the object types after the class and the property.
    expect(wire(db, { query: '{ Get { Place { location } } }' }).json).toBe(
      validationError('Field "location" of type "PlacelocationGeoCoordinatesObj" must have a sub selection.', 1, 17),
    );
    expect(wire(db, { query: '{ Get { Place { phone } } }' }).json).toBe(
      validationError('Field "phone" of type "PlacephonePhoneNumberObj" must have a sub selection.', 1, 17),
    );
    const query = '{ Get { Place(bm25: {query: "harbour"}) { name location { latitude longitude } phone { input countryCode } image } } }';
    expect(runGraphql(db, { query }, ctx).body).toEqual({
      data: { Get: { Place: [{ image: 'aGk=', location: { latitude: 52.5, longitude: 4.25 }, name: 'harbour', phone: { countryCode: null, input: '+31 20 1234567' } }] } },
    });
  });

  it('rebuilds the schema when the classes change', () => {
    const db = fixture();
    const query = '{ Get { Note { title tag } } }';
    expect(runGraphql(db, { query }, ctx).body).toHaveProperty('errors');
    db.getClass('Note')!.properties!.push(textProp('tag'));
    put(db, 'Note', 9, { title: 'tagged', tag: 'x' });
    const { body } = runGraphql(db, { query: '{ Get { Note(limit: 1, after: "' + id(3) + '") { title tag } } }' }, ctx);
    expect(body).toEqual({ data: { Get: { Note: [{ tag: 'x', title: 'tagged' }] } } });
  });
});
