import { beforeEach, describe, expect, it } from 'vitest';
import { useSandbox } from './test-client.js';

const s = useSandbox();

beforeEach(async () => {
  await s.call('POST', '/__sandbox/reset', { body: { demo: false } });
});

const ARTICLE = {
  class: 'article',
  vectorizer: 'none',
  properties: [
    { name: 'Title', dataType: ['text'] },
    { name: 'wordCount', dataType: ['int'] },
  ],
};

// What the real server (the pinned release) answers for ARTICLE, byte for byte: alphabetical members after
// its JSON round trip, except the replication settings, which come last.
const ARTICLE_AS_READ =
  '{"class":"Article","invertedIndexConfig":{"bm25":{"b":0.75,"k1":1.2},"cleanupIntervalSeconds":60' +
  ',"stopwords":{"additions":null,"preset":"en","removals":null},"usingBlockMaxWAND":true}' +
  ',"multiTenancyConfig":{"autoTenantActivation":false,"autoTenantCreation":false,"enabled":false}' +
  ',"properties":[{"dataType":["text"],"indexFilterable":true,"indexRangeFilters":false,"indexSearchable":true,"name":"title"' +
  ',"tokenization":"word"},{"dataType":["int"],"indexFilterable":true,"indexRangeFilters":false,"indexSearchable":false' +
  ',"name":"wordCount"}],"shardingConfig":{"actualCount":1,"actualVirtualCount":128,"desiredCount":1,"desiredVirtualCount":128' +
  ',"function":"murmur3","key":"_id","strategy":"hash","virtualPerPhysical":128},"vectorIndexConfig":{"bq":{"enabled":false}' +
  ',"cleanupIntervalSeconds":300,"distance":"cosine","dynamicEfFactor":8,"dynamicEfMax":500,"dynamicEfMin":100,"ef":-1' +
  ',"efConstruction":128,"filterStrategy":"acorn","flatSearchCutoff":40000,"maxConnections":32' +
  ',"multivector":{"aggregation":"maxSim","enabled":false,"muvera":{"dprojections":16,"enabled":false,"ksim":4' +
  ',"repetitions":10}},"pq":{"bitCompression":false,"centroids":256,"enabled":false,"encoder":{"distribution":"log-normal"' +
  ',"type":"kmeans"},"segments":0,"trainingLimit":100000},"rq":{"bits":8,"centering":false,"enabled":false,"rescoreLimit":20' +
  ',"trainingLimit":10000},"skip":false,"skipDefaultQuantization":false,"sq":{"enabled":false,"rescoreLimit":20' +
  ',"trainingLimit":100000},"trackDefaultQuantization":false,"vectorCacheMaxObjects":1000000000000},"vectorIndexType":"hnsw"' +
  ',"vectorizer":"none","replicationConfig":{"deletionStrategy":"TimeBasedResolution","factor":1,"asyncEnabled":false}}';

describe('schema', () => {
  it('fills in the defaults and normalises names; reads are byte-identical to the real server', async () => {
    const created = await s.call('POST', '/v1/schema', { body: ARTICLE });
    expect(created.status).toBe(200);
    expect(created.headers.get('content-type')).toBe('application/json');
    // The create reply shows the typed index and sharding settings in declaration order.
    expect(Object.keys(created.json.vectorIndexConfig).slice(0, 5)).toEqual(['skip', 'cleanupIntervalSeconds', 'maxConnections', 'efConstruction', 'ef']);
    expect(Object.keys(created.json.shardingConfig)[0]).toBe('virtualPerPhysical');

    const one = await s.call('GET', '/v1/schema/article');
    expect(one.text).toBe(ARTICLE_AS_READ + '\n');
    const all = await s.call('GET', '/v1/schema');
    expect(all.text).toBe(`{"classes":[${ARTICLE_AS_READ}]}\n`);
  });

  it('keeps properties null when none are given and fills module defaults for a vectorizer', async () => {
    await s.call('POST', '/v1/schema', { body: { class: 'Bare' } });
    expect((await s.call('GET', '/v1/schema/Bare')).json.properties).toBeNull();
    const made = await s.call('POST', '/v1/schema', {
      body: { class: 'Doc', vectorizer: 'text2vec-openai', properties: [{ name: 'body', dataType: ['string'] }] },
    });
    expect(made.json.moduleConfig).toEqual({
      'text2vec-openai': { baseURL: 'https://api.openai.com', model: 'text-embedding-3-small', vectorizeClassName: true },
    });
    expect(made.json.properties[0]).toMatchObject({
      dataType: ['text'],
      tokenization: 'whitespace',
      moduleConfig: { 'text2vec-openai': { skip: false, vectorizePropertyName: false } },
    });
  });

  it.each([
    [{ class: '1abc' }, "'1abc' is not a valid class name"],
    [{ class: '' }, "'' is not a valid class name"],
    [{ class: 'Article' }, 'class name Article already exists'],
    [{ class: 'ARTICLE' }, 'class already exists: found similar class "Article"'],
    [{ class: 'X', properties: [{ name: 'my-prop', dataType: ['text'] }] },
      "'my-prop' is not a valid property name. Property names in Weaviate are restricted to valid GraphQL names, which must be “/[_A-Za-z][_0-9A-Za-z]{0,230}/”"],
    [{ class: 'X', properties: [{ name: 'id', dataType: ['text'] }] }, "'id' is a reserved property name"],
    [{ class: 'X', properties: [{ name: 'a', dataType: ['text'] }, { name: 'A', dataType: ['int'] }] },
      'class "X": conflict for property "a": already in use or provided multiple times'],
    [{ class: 'X', properties: [{ name: 'x', dataType: ['strng'] }] }, "property 'x': invalid dataType: [strng]: unknown primitive data type 'strng'"],
    [{ class: 'X', properties: [{ name: 'x', dataType: [] }] }, "property 'x': invalid dataType: []: dataType must have at least one element"],
    [{ class: 'X', properties: [{ name: 'x', dataType: ['Foo'] }] }, 'bad request: reference property to nonexistent class'],
    [{ class: 'X', properties: [{ name: 'x', dataType: ['int'], tokenization: 'word' }] }, "tokenization is not allowed for data type 'int'"],
    [{ class: 'X', properties: [{ name: 'x', dataType: ['int'], indexSearchable: true }] },
      '`indexSearchable` is allowed only for text/text[] data types. For other data types set false or leave empty'],
    [{ class: 'X', vectorizer: 'text2vec-nope' }, 'vectorizer: no module with name "text2vec-nope" present'],
    [{ class: 'X', vectorIndexType: 'foo' }, 'unrecognized or unsupported vectorIndexType "foo"'],
  ])('refuses %j with 422', async (body, message) => {
    await s.call('POST', '/v1/schema', { body: { class: 'Article' } });
    const res = await s.call('POST', '/v1/schema', { body });
    expect(res.status).toBe(422);
    expect(res.json).toEqual({ allowed: null, error: [{ message }] });
  });

  it('refuses an unknown tokenization in the request validation, before the class is read', async () => {
    const res = await s.call('POST', '/v1/schema', { body: { class: '1bad', properties: [{ name: 'x', dataType: ['text'] }, { name: 'y', dataType: ['text'], tokenization: 'foo' }] } });
    expect([res.status, res.json]).toEqual([
      422,
      { code: 606, message: 'properties.1.tokenization in body should be one of [word lowercase whitespace field trigram gse kagome_kr kagome_ja gse_ch]' },
    ]);
  });

  it('deletes a class with its objects, idempotently, with an empty 200', async () => {
    await s.call('POST', '/v1/schema', { body: ARTICLE });
    await s.call('POST', '/v1/objects', { body: { class: 'Article', properties: { title: 'x' } } });
    for (let i = 0; i < 2; i++) {
      const res = await s.call('DELETE', '/v1/schema/article');
      expect([res.status, res.text, res.headers.get('content-type')]).toEqual([200, '', null]);
    }
    expect((await s.call('GET', '/v1/schema/Article')).status).toBe(404);
    expect((await s.call('GET', '/v1/objects?class=Article')).status).toBe(404);
  });
});

describe('objects', () => {
  const ids = ['00000000-0000-4000-8000-000000000003', '00000000-0000-4000-8000-000000000001', '00000000-0000-4000-8000-000000000002'];

  beforeEach(async () => {
    await s.call('POST', '/v1/schema', { body: ARTICLE });
    for (const [i, id] of ids.entries()) {
      const res = await s.call('POST', '/v1/objects', { body: { class: 'article', id: id.toUpperCase(), properties: { Title: `t${i}`, wordCount: i } } });
      expect(res.status).toBe(200);
    }
  });

  it('stores normalised objects and lists them by id with the page count', async () => {
    const one = await s.call('GET', `/v1/objects/Article/${ids[0]}`);
    expect(Object.keys(one.json)).toEqual(['class', 'creationTimeUnix', 'id', 'lastUpdateTimeUnix', 'properties', 'vectorWeights']);
    expect(one.json.vectorWeights).toBeNull();
    expect(one.json).toMatchObject({ class: 'Article', id: ids[0], properties: { title: 't0', wordCount: 0 } });

    const page = await s.call('GET', '/v1/objects?class=article&limit=2');
    expect(Object.keys(page.json)).toEqual(['deprecations', 'objects', 'totalResults']);
    expect(page.json.deprecations).toEqual([]);
    expect(page.json.objects.map((o: { id: string }) => o.id)).toEqual([ids[1], ids[2]]);
    expect(page.json.totalResults).toBe(2);

    const rest = await s.call('GET', `/v1/objects?class=Article&after=${ids[2]}`);
    expect(rest.json.objects.map((o: { id: string }) => o.id)).toEqual([ids[0]]);
    const none = await s.call('GET', '/v1/objects?class=Article&offset=5');
    expect(none.text).toBe('{"deprecations":[],"objects":[]}\n');
    expect((await s.call('GET', '/v1/objects')).json.deprecations).toBeNull();
  });

  it.each([
    ['/v1/objects?class=Nope', 404, ''],
    ['/v1/objects?class=Article&limit=x', 422, '{"code":601,"message":"limit in query must be of type int64: \\"x\\""}\n'],
    ['/v1/objects?class=Article&limit=9000&offset=1001', 422,
      `{"error":[{"message":"msg:offset or limit code:400 err:query maximum results exceeded: the total limit calculated from the provided offset '1001' and limit '9000' exceeds the configured value for QUERY_MAXIMUM_RESULTS '10000'. If you've supplied a negative offset or limit, this may be an underflow error"}]}\n`],
    ['/v1/objects/Article/abc', 422, '{"code":601,"message":"id in path must be of type uuid: \\"abc\\""}\n'],
    ['/v1/objects/Article/00000000-0000-4000-8000-00000000000f', 404, ''],
    ['/v1/objects/Nope/00000000-0000-4000-8000-000000000001', 404, ''],
  ])('GET %s answers %i', async (path, status, text) => {
    const res = await s.call('GET', path);
    expect([res.status, res.text]).toEqual([status, text]);
  });

  it.each([
    [{ title: 7 }, "invalid text property 'title' on class 'Article': not a string, but json.Number"],
    [{ wordCount: 'abc' }, "invalid integer property 'wordCount' on class 'Article': requires an integer, the given value is 'abc'"],
    [{ wordCount: 1.5 }, "invalid integer property 'wordCount' on class 'Article': the JSON number '1.5' could not be converted to an int"],
  ])('refuses properties %j', async (properties, message) => {
    const res = await s.call('POST', '/v1/objects', { body: { class: 'Article', properties } });
    expect(res.status).toBe(422);
    expect(res.json).toEqual({ error: [{ message: `invalid object: ${message}` }] });
    const patched = await s.call('PATCH', `/v1/objects/Article/${ids[0]}`, { body: { properties } });
    expect(patched.json).toEqual({ error: [{ message: `msg:bad request code:400 err:${message}` }] });
  });

  it('refuses an existing id and an empty class', async () => {
    const dup = await s.call('POST', '/v1/objects', { body: { class: 'Article', id: ids[0], properties: {} } });
    expect([dup.status, dup.json]).toEqual([422, { error: [{ message: `id '${ids[0]}' already exists` }] }]);
    const noClass = await s.call('POST', '/v1/objects', { body: { properties: {} } });
    expect([noClass.status, noClass.json]).toEqual([422, { error: [{ message: 'invalid object: the given class is empty' }] }]);
  });

  it('adds unknown classes and properties with inferred types under auto-schema', async () => {
    const res = await s.call('POST', '/v1/objects', {
      body: {
        class: 'note',
        properties: {
          text: 'hi', count: 3, ok: true, when: '2024-05-01T10:00:00Z', ref: ids[0], tags: ['a'], empty: [],
          place: { latitude: 1, longitude: 2 }, meta: { depth: 1, label: 'x' },
        },
      },
    });
    expect(res.status).toBe(200);
    const cls = (await s.call('GET', '/v1/schema/Note')).json;
    expect(cls.description).toMatch(/^This property was generated by Weaviate's auto-schema feature on \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$/);
    const types = Object.fromEntries(cls.properties.map((p: { name: string; dataType: string[] }) => [p.name, p.dataType[0]]));
    expect(types).toEqual({
      text: 'text', count: 'number', ok: 'boolean', when: 'date', ref: 'uuid', tags: 'text[]', empty: 'text[]', place: 'geoCoordinates', meta: 'object',
    });
    expect(cls.properties.find((p: { name: string }) => p.name === 'meta').nestedProperties.map((p: { name: string }) => p.name)).toEqual(['depth', 'label']);
  });

  it('refuses unknown classes and properties with auto-schema off', async () => {
    await s.call('POST', '/__sandbox/config', { body: { autoSchema: false } });
    try {
      const cls = await s.call('POST', '/v1/objects', { body: { class: 'Foo', properties: {} } });
      expect(cls.json).toEqual({ error: [{ message: 'invalid object: class "Foo" not found in schema' }] });
      const prop = await s.call('POST', '/v1/objects', { body: { class: 'Article', properties: { foo: 1 } } });
      expect(prop.json.error[0].message).toBe(
        "invalid object: no such prop with name 'foo' found in class 'Article' in the schema. Check your schema files for which properties in this class are available",
      );
      const batch = await s.call('POST', '/v1/batch/objects', { body: { objects: [{ class: 'Foo', properties: {} }] } });
      expect(batch.json[0].result.errors.error[0].message).toBe("class 'Foo' not present in schema");
    } finally {
      await s.call('POST', '/__sandbox/config', { body: { autoSchema: true } });
    }
  });

  it('merges a patch: given members replace, null removes, others stay', async () => {
    await s.call('PATCH', `/v1/objects/Article/${ids[1]}`, { body: { properties: { title: 'new' } } });
    const res = await s.call('PATCH', `/v1/objects/Article/${ids[1]}`, { body: { class: 'Ignored', properties: { wordCount: null } } });
    expect([res.status, res.text]).toEqual([204, '']);
    const after = await s.call('GET', `/v1/objects/Article/${ids[1]}`);
    expect(after.json.properties).toEqual({ title: 'new' });
    expect(after.json.lastUpdateTimeUnix).toBeGreaterThanOrEqual(after.json.creationTimeUnix);

    expect((await s.call('PATCH', '/v1/objects/Article/00000000-0000-4000-8000-0000000000ff', { body: { properties: {} } })).status).toBe(404);
    const noBody = await s.call('PATCH', `/v1/objects/Article/${ids[1]}`);
    expect([noBody.status, noBody.text]).toEqual([400, '']);
  });

  it('deletes objects with 204, also when absent; an unknown class is a 500', async () => {
    for (let i = 0; i < 2; i++) expect((await s.call('DELETE', `/v1/objects/Article/${ids[0]}`)).status).toBe(204);
    expect((await s.call('GET', `/v1/objects/Article/${ids[0]}`)).status).toBe(404);
    const res = await s.call('DELETE', `/v1/objects/Nope/${ids[0]}`);
    expect([res.status, res.json]).toEqual([500, { error: [{ message: 'could not delete object from vector repo: delete from non-existing index for Nope' }] }]);
  });

  it('answers a batch per object, in input order', async () => {
    const res = await s.call('POST', '/v1/batch/objects', {
      body: {
        fields: ['ALL'],
        objects: [
          { class: 'Article', properties: { title: 'ok' } },
          { class: 'Article', properties: { title: 7 } },
          { properties: { title: 'no class' } },
          { class: 'Article', id: ids[0], properties: { title: 'replaced' } },
        ],
      },
    });
    expect(res.status).toBe(200);
    expect(res.json.map((r: { result: { status: string } }) => r.result.status)).toEqual(['SUCCESS', 'FAILED', 'FAILED', 'SUCCESS']);
    expect(Object.keys(res.json[0])).toEqual(['class', 'creationTimeUnix', 'id', 'lastUpdateTimeUnix', 'properties', 'deprecations', 'result']);
    // A failed member echoes the input with an id and the times of the batch.
    expect(Object.keys(res.json[1])).toEqual(['class', 'creationTimeUnix', 'id', 'lastUpdateTimeUnix', 'properties', 'deprecations', 'result']);
    expect(res.json[1]).toMatchObject({
      properties: { title: 7 },
      deprecations: null,
      result: { errors: { error: [{ message: "invalid text property 'title' on class 'Article': not a string, but json.Number" }] }, status: 'FAILED' },
    });
    expect(res.json[2].result.errors.error[0].message).toBe('object has an empty class');
    expect((await s.call('GET', `/v1/objects/Article/${ids[0]}`)).json.properties.title).toBe('replaced');

    const empty = await s.call('POST', '/v1/batch/objects', { body: { objects: [] } });
    expect([empty.status, empty.json.error[0].message]).toEqual([422, "invalid param 'objects': cannot be empty, need at least one object for batching"]);
    const badId = await s.call('POST', '/v1/batch/objects', { body: { objects: [{ class: 'Article' }, { class: 'Article', id: 'x' }] } });
    expect([badId.status, badId.json]).toEqual([422, { code: 601, message: 'body.objects.1.id in body must be of type uuid: "x"' }]);
  });
});

describe('vectors', () => {
  it('vectorizes with a text2vec module and keeps a given vector otherwise', async () => {
    await s.call('POST', '/v1/schema', { body: { class: 'V', vectorizer: 'text2vec-transformers', properties: [{ name: 'text', dataType: ['text'] }] } });
    const made = await s.call('POST', '/v1/objects', { body: { class: 'V', properties: { text: 'robots' } } });
    expect(made.json.vector.length).toBeGreaterThan(0);
    const listed = await s.call('GET', '/v1/objects?class=V&include=vector');
    expect(listed.json.objects[0].vector).toEqual(made.json.vector);
    expect((await s.call('GET', '/v1/objects?class=V')).json.objects[0].vector).toBeUndefined();

    await s.call('POST', '/v1/schema', { body: { class: 'N', vectorizer: 'none' } });
    const plain = await s.call('POST', '/v1/objects', { body: { class: 'N', properties: { a: 'x' } } });
    expect(plain.json.vector).toBeUndefined();
    const given = await s.call('POST', '/v1/objects', { body: { class: 'N', properties: { a: 'y' }, vector: [0.5, 0.25] } });
    expect(given.json.vector).toEqual([0.5, 0.25]);
  });

  it('needs an OpenAI key for text2vec-openai, from the request header', async () => {
    await s.call('POST', '/v1/schema', { body: { class: 'O', vectorizer: 'text2vec-openai' } });
    const without = await s.call('POST', '/v1/objects', { body: { class: 'O', properties: { a: 'x' } } });
    expect(without.status).toBe(500);
    expect(without.json.error[0].message).toMatch(/no api key found neither in request header: X-Openai-Api-Key nor in environment variable under OPENAI_APIKEY$/);
    const withKey = await s.call('POST', '/v1/objects', { body: { class: 'O', properties: { a: 'x' } }, headers: { 'X-OpenAI-Api-Key': 'sk-test' } });
    expect(withKey.status).toBe(200);
  });
});
