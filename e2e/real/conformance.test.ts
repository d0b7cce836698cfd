// Side by side: the same request sequences sent to the sandbox and to each real Weaviate server
// release (scripts/weaviate.version), and their replies compared (status, reason, content type,
// selected headers, and the body after normalising generated ids, timestamps, scores and distances).
// A difference that cannot be removed from the sandbox is listed in KNOWN_DIFFERENCES with its reason;
// one that only an older release shows (the sandbox answers like the newest) is listed in
// RELEASE_DIFFERENCES with that release.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { embedText } from '../../sandbox/src/embedder.js';
import { startSandbox, type Sandbox } from '../../sandbox/src/server.js';
import { call, type Answer } from '../../sandbox/src/test-client.js';
import { Cleanup } from '../harness.js';
import { normalise } from './compare.js';
import { weaviateBuilt, weaviateVersions } from '../../scripts/weaviate-server.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

interface Step {
  method: string;
  path: string;
  body?: unknown;
  /** A body sent as written (no Content-Type unless given in headers). */
  raw?: string;
  headers?: Record<string, string>;
  /** Reply headers to compare besides Content-Type. */
  compareHeaders?: string[];
}

interface Case {
  name: string;
  /** Run against the servers with API keys instead of the anonymous ones. */
  keyed?: boolean;
  /** Steps whose replies are not compared (setup); they must succeed on both. */
  setup?: Step[];
  steps: Step[];
}

const KEY = 'conformance-key';
const BEARER = { Authorization: `Bearer ${KEY}` };
const ID1 = '00000000-0000-4000-8000-000000000001';
const ID2 = '00000000-0000-4000-8000-000000000002';
const ID3 = '00000000-0000-4000-8000-000000000003';
const MISSING = '00000000-0000-4000-8000-0000000000ff';
const PLAIN_ID = '00000000-0000-4000-8000-0000000000aa';
const FIXED_IDS = new Set([ID1, ID2, ID3, MISSING, PLAIN_ID]);
const CORS = ['access-control-allow-origin', 'access-control-allow-methods', 'access-control-allow-headers', 'vary'];

const get = (path: string, extra: Partial<Step> = {}): Step => ({ method: 'GET', path, ...extra });
const post = (path: string, body: unknown, extra: Partial<Step> = {}): Step => ({ method: 'POST', path, body, ...extra });
const graphql = (query: string): Step => post('/v1/graphql', { query });

const ALL_TYPES = {
  class: 'allTypes',
  description: 'every data type',
  vectorizer: 'none',
  invertedIndexConfig: { bm25: { b: 0.7, k1: 1.1 }, indexTimestamps: true, indexNullState: true, stopwords: { preset: 'none', additions: ['extra'] } },
  vectorIndexConfig: { distance: 'dot', efConstruction: 64, maxConnections: 16 },
  replicationConfig: { factor: 1 },
  properties: [
    { name: 'Title', dataType: ['text'], tokenization: 'field', description: 'the title' },
    { name: 'words', dataType: ['text[]'], tokenization: 'whitespace', indexFilterable: false },
    { name: 'lower', dataType: ['text'], tokenization: 'lowercase' },
    { name: 'tri', dataType: ['text'], tokenization: 'trigram' },
    { name: 'plain', dataType: ['text'], indexSearchable: false },
    { name: 'count', dataType: ['int'], indexRangeFilters: true },
    { name: 'counts', dataType: ['int[]'] },
    { name: 'amount', dataType: ['number'] },
    { name: 'amounts', dataType: ['number[]'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'flags', dataType: ['boolean[]'] },
    { name: 'when', dataType: ['date'] },
    { name: 'whens', dataType: ['date[]'] },
    { name: 'ref', dataType: ['uuid'] },
    { name: 'refs', dataType: ['uuid[]'] },
    { name: 'place', dataType: ['geoCoordinates'] },
    { name: 'phone', dataType: ['phoneNumber'] },
    { name: 'picture', dataType: ['blob'] },
    { name: 'nested', dataType: ['object'], nestedProperties: [{ name: 'a', dataType: ['text'] }, { name: 'b', dataType: ['int'] }] },
    { name: 'nesteds', dataType: ['object[]'], nestedProperties: [{ name: 'c', dataType: ['text'], tokenization: 'field' }] },
  ],
};

const NOTE = {
  class: 'Note',
  vectorizer: 'text2vec-transformers',
  properties: [
    { name: 'text', dataType: ['text'] },
    { name: 'rank', dataType: ['int'] },
  ],
};
const NOTES = [
  { class: 'Note', id: ID1, properties: { text: 'robots build cars in the factory', rank: 1 } },
  { class: 'Note', id: ID2, properties: { text: 'a quiet guide to bread and soup', rank: 2 } },
  { class: 'Note', id: ID3, properties: { text: 'robots and robots and more robots', rank: 3 } },
];
const PLAIN = { class: 'Plain', vectorizer: 'none', properties: [{ name: 'name', dataType: ['text'] }, { name: 'size', dataType: ['int'] }] };
const withNotes: Step[] = [post('/v1/schema', NOTE), post('/v1/batch/objects', { objects: NOTES })];

const TICKET = {
  class: 'Ticket',
  vectorizer: 'none',
  multiTenancyConfig: { enabled: true },
  properties: [{ name: 'subject', dataType: ['text'] }, { name: 'rank', dataType: ['int'] }],
};
const withTickets: Step[] = [
  post('/v1/schema', TICKET),
  post('/v1/schema/Ticket/tenants', [{ name: 'acme' }, { name: 'globex' }, { name: 'initech', activityStatus: 'INACTIVE' }]),
  post('/v1/batch/objects', {
    objects: [
      { class: 'Ticket', id: ID1, tenant: 'acme', properties: { subject: 'robots fail in acme', rank: 1 } },
      { class: 'Ticket', id: ID2, tenant: 'acme', properties: { subject: 'bread question', rank: 2 } },
      { class: 'Ticket', id: ID1, tenant: 'globex', properties: { subject: 'robots in globex', rank: 3 } },
    ],
  }),
];
const RECIPE = {
  class: 'Recipe',
  properties: [{ name: 'title', dataType: ['text'] }, { name: 'body', dataType: ['text'] }],
  vectorConfig: {
    title_vec: { vectorizer: { 'text2vec-transformers': { properties: ['title'] } }, vectorIndexType: 'hnsw' },
    body_vec: { vectorizer: { 'text2vec-transformers': { properties: ['body'] } }, vectorIndexType: 'flat', vectorIndexConfig: { distance: 'dot' } },
    own: { vectorizer: { none: {} } },
  },
};
const RECIPES = [
  { class: 'Recipe', id: ID1, properties: { title: 'robots', body: 'bread and soup' }, vectors: { own: [0.1, 0.2, 0.3] } },
  { class: 'Recipe', id: ID2, properties: { title: 'bread and soup', body: 'robots build cars' }, vectors: { own: [0.3, 0.2, 0.1] } },
  { class: 'Recipe', id: ID3, properties: { title: 'quiet guide', body: 'a quiet guide to robots' }, vectors: { own: [0.2, 0.2, 0.2] } },
];
const withPlain: Step[] = [post('/v1/schema', PLAIN)];
// Filters and sorting: a class of every filterable type, its objects stored one by one out of id order
// (a filtered listing comes in the order they were stored).
const SHELF = {
  class: 'Shelf',
  vectorizer: 'none',
  invertedIndexConfig: { indexNullState: true },
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'code', dataType: ['text'], tokenization: 'field' },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'count', dataType: ['int'] },
    { name: 'counts', dataType: ['int[]'] },
    { name: 'price', dataType: ['number'] },
    { name: 'prices', dataType: ['number[]'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'flags', dataType: ['boolean[]'] },
    { name: 'when', dataType: ['date'] },
    { name: 'whens', dataType: ['date[]'] },
    { name: 'ref', dataType: ['uuid'] },
    { name: 'refs', dataType: ['uuid[]'] },
    { name: 'hidden', dataType: ['text'], indexFilterable: false, indexSearchable: false },
  ],
};
const REF1 = '11111111-1111-4111-8111-111111111111';
const REF2 = '22222222-2222-4222-8222-222222222222';
const SHELF_OBJECTS = [
  { id: ID3, properties: { title: 'Red apple pie', code: 'A-1', tags: ['fruit', 'red'], count: 3, counts: [1, 2], price: 2.5, prices: [2.5, 3], flag: true, flags: [true], when: '2024-01-02T00:00:00Z', whens: ['2024-01-02T00:00:00Z'], ref: REF1, refs: [REF1, REF2] } },
  { id: ID1, properties: { title: 'Green pear', code: 'B-2', tags: ['fruit', 'green'], count: 10, counts: [3], price: 1.25, prices: [1], flag: false, flags: [false, true], when: '2023-06-01T12:00:00Z', whens: ['2023-06-01T12:00:00Z', '2026-01-01T00:00:00Z'] } },
  { id: ID2, properties: { title: 'Blue "berry" jam', code: 'C\\3', tags: ['jam'], count: -2, price: 7, when: '2025-03-04T05:06:07+02:00', ref: REF2, refs: [REF2] } },
  { id: '00000000-0000-4000-8000-000000000005', properties: { title: 'x5', count: 5 } },
  { id: '00000000-0000-4000-8000-000000000004', properties: { title: 'Plain', code: 'D-4' } },
];
const withShelf: Step[] = [post('/v1/schema', SHELF), ...SHELF_OBJECTS.map((o) => post('/v1/objects', { class: 'Shelf', ...o }))];
const condition = (path: string, operator: string, value: string) => `{path: ["${path}"], operator: ${operator}, ${value}}`;
/** One condition per operator and data type, and the escaping of quotes and backslashes. */
const SHELF_FILTERS = [
  condition('title', 'Equal', 'valueText: "berry"'),
  condition('title', 'Equal', 'valueText: "Blue \\"berry\\" jam"'),
  condition('title', 'NotEqual', 'valueText: "pear"'),
  condition('title', 'Like', 'valueText: "Gr?en*"'),
  condition('title', 'GreaterThanEqual', 'valueText: "red"'),
  condition('title', 'ContainsAny', 'valueText: ["pear", "jam"]'),
  condition('title', 'ContainsAll', 'valueText: ["apple", "pie"]'),
  condition('title', 'IsNull', 'valueBoolean: true'),
  condition('code', 'Equal', 'valueText: "C\\\\3"'),
  condition('code', 'Like', 'valueText: "a-*"'),
  condition('code', 'Like', 'valueText: "?-*"'),
  condition('code', 'LessThan', 'valueText: "C"'),
  condition('code', 'IsNull', 'valueBoolean: false'),
  condition('tags', 'Equal', 'valueText: "fruit"'),
  condition('tags', 'ContainsAny', 'valueText: ["red", "jam"]'),
  condition('tags', 'ContainsAll', 'valueText: ["fruit", "red"]'),
  condition('tags', 'Like', 'valueText: "gr*"'),
  condition('tags', 'NotEqual', 'valueText: "fruit"'),
  condition('count', 'Equal', 'valueInt: 3'),
  condition('count', 'NotEqual', 'valueInt: 5'),
  condition('count', 'GreaterThan', 'valueInt: 0'),
  condition('count', 'GreaterThanEqual', 'valueInt: 5'),
  condition('count', 'LessThan', 'valueInt: 5'),
  condition('count', 'LessThanEqual', 'valueInt: -2'),
  condition('count', 'ContainsAny', 'valueInt: [3, 10]'),
  condition('count', 'IsNull', 'valueBoolean: true'),
  condition('counts', 'Equal', 'valueInt: 2'),
  condition('counts', 'ContainsAll', 'valueInt: [1, 2]'),
  condition('counts', 'GreaterThan', 'valueInt: 2'),
  condition('price', 'Equal', 'valueNumber: 2.5'),
  condition('price', 'GreaterThan', 'valueNumber: 2'),
  condition('price', 'LessThanEqual', 'valueNumber: 2.5'),
  condition('prices', 'ContainsAny', 'valueNumber: [1, 3]'),
  condition('prices', 'LessThan', 'valueNumber: 2'),
  condition('flag', 'Equal', 'valueBoolean: true'),
  condition('flag', 'NotEqual', 'valueBoolean: true'),
  condition('flags', 'Equal', 'valueBoolean: true'),
  condition('flags', 'ContainsAll', 'valueBoolean: [true, false]'),
  condition('when', 'Equal', 'valueDate: "2025-03-04T03:06:07Z"'),
  condition('when', 'GreaterThan', 'valueDate: "2024-01-01T00:00:00Z"'),
  condition('when', 'LessThanEqual', 'valueDate: "2024-01-02T00:00:00Z"'),
  condition('whens', 'GreaterThan', 'valueDate: "2025-01-01T00:00:00Z"'),
  condition('ref', 'Equal', `valueText: "${REF2}"`),
  condition('ref', 'NotEqual', `valueText: "${REF2}"`),
  condition('ref', 'GreaterThan', `valueText: "${REF1}"`),
  condition('refs', 'ContainsAny', `valueText: ["${REF1}"]`),
  condition('refs', 'ContainsAll', `valueText: ["${REF1}", "${REF2}"]`),
];


const CASES: Case[] = [
  {
    name: 'schema: create, read and delete a class with every data type and index setting',
    steps: [
      post('/v1/schema', ALL_TYPES),
      get('/v1/schema'),
      get('/v1/schema/AllTypes'),
      get('/v1/schema/allTypes'),
      { method: 'DELETE', path: '/v1/schema/allTypes' },
      get('/v1/schema/AllTypes'),
      get('/v1/schema'),
      { method: 'DELETE', path: '/v1/schema/NeverThere' },
    ],
  },
  {
    name: 'schema: a vectorized class gets its module settings',
    steps: [post('/v1/schema', { ...NOTE, moduleConfig: { 'text2vec-transformers': { vectorizeClassName: false } } }), get('/v1/schema/Note')],
  },
  {
    name: 'schema: validation failures',
    setup: withPlain,
    steps: [
      post('/v1/schema', { class: '1abc' }),
      post('/v1/schema', { class: '' }),
      post('/v1/schema', { class: 'A'.repeat(256) }),
      post('/v1/schema', { class: 'BadProp', properties: [{ name: 'my-prop', dataType: ['text'] }] }),
      post('/v1/schema', { class: 'Reserved', properties: [{ name: 'id', dataType: ['text'] }] }),
      post('/v1/schema', { class: 'Twice', properties: [{ name: 'title', dataType: ['text'] }, { name: 'Title', dataType: ['text'] }] }),
      post('/v1/schema', { class: 'BadType', properties: [{ name: 'x', dataType: ['strng'] }] }),
      post('/v1/schema', { class: 'NoType', properties: [{ name: 'x', dataType: [] }] }),
      post('/v1/schema', { class: 'BadRef', properties: [{ name: 'x', dataType: ['Foo'] }] }),
      post('/v1/schema', { class: 'BadTok', properties: [{ name: 'x', dataType: ['text'], tokenization: 'foo' }] }),
      post('/v1/schema', { class: 'IntTok', properties: [{ name: 'x', dataType: ['int'], tokenization: 'word' }] }),
      post('/v1/schema', { class: 'IntSearch', properties: [{ name: 'x', dataType: ['int'], indexSearchable: true }] }),
      post('/v1/schema', { class: 'TextRange', properties: [{ name: 'x', dataType: ['text'], indexRangeFilters: true }] }),
      post('/v1/schema', { class: 'NoNested', properties: [{ name: 'x', dataType: ['object'] }] }),
      post('/v1/schema', PLAIN),
      post('/v1/schema', { class: 'PLAIN' }),
      post('/v1/schema', { class: 'Module', vectorizer: 'text2vec-nothing' }),
      post('/v1/schema', { class: 'Index', vectorIndexType: 'foo' }),
      post('/v1/schema', { class: 'Dynamic', vectorIndexType: 'dynamic' }),
      { method: 'POST', path: '/v1/schema', raw: '{"class": ', headers: { 'Content-Type': 'application/json' } },
      { method: 'POST', path: '/v1/schema', raw: '[1]', headers: { 'Content-Type': 'application/json' } },
      { method: 'POST', path: '/v1/schema', raw: '', headers: { 'Content-Type': 'application/json' } },
      { method: 'POST', path: '/v1/schema', raw: '{"class":"Typeless"}', headers: { 'Content-Type': 'text/plain' } },
      get('/v1/schema'),
    ],
  },
  {
    name: 'objects: create, list, get, HEAD, PUT, PATCH and DELETE',
    setup: withPlain,
    steps: [
      post('/v1/objects', { class: 'plain', id: ID1.toUpperCase(), properties: { Name: 'first', size: 1 } }),
      post('/v1/objects', { class: 'Plain', properties: { name: 'second', size: 2 } }),
      post('/v1/objects', { class: 'Plain', id: ID3, properties: { name: 'third' }, vector: [0.5, 0.25, 0.125] }),
      get('/v1/objects?class=Plain'),
      get('/v1/objects?class=Plain&limit=1&offset=1'),
      get(`/v1/objects/Plain/${ID3}?include=vector`),
      get(`/v1/objects/plain/${ID1}`),
      { method: 'HEAD', path: `/v1/objects/Plain/${ID1}` },
      { method: 'HEAD', path: `/v1/objects/Plain/${MISSING}` },
      { method: 'PUT', path: `/v1/objects/Plain/${ID1}`, body: { class: 'Plain', id: ID1, properties: { name: 'replaced' } } },
      get(`/v1/objects/Plain/${ID1}`),
      { method: 'PATCH', path: `/v1/objects/Plain/${ID1}`, body: { properties: { size: 7 } } },
      get(`/v1/objects/Plain/${ID1}`),
      { method: 'PATCH', path: `/v1/objects/Plain/${ID1}`, body: { properties: { size: null } } },
      get(`/v1/objects/Plain/${ID1}`),
      { method: 'PATCH', path: `/v1/objects/Plain/${MISSING}`, body: { properties: { size: 1 } } },
      { method: 'DELETE', path: `/v1/objects/Plain/${ID1}` },
      { method: 'DELETE', path: `/v1/objects/Plain/${ID1}` },
      get(`/v1/objects/Plain/${ID1}`),
      get('/v1/objects?class=Plain'),
    ],
  },
  {
    name: 'objects: failures',
    setup: [...withPlain, post('/v1/objects', { class: 'Plain', id: ID1, properties: { name: 'first' } })],
    steps: [
      post('/v1/objects', { class: 'Plain', id: ID1, properties: { name: 'again' } }),
      post('/v1/objects', { class: 'Plain', properties: { name: 7 } }),
      post('/v1/objects', { class: 'Plain', properties: { size: 'big' } }),
      post('/v1/objects', { class: 'Plain', properties: { size: 1.5 } }),
      post('/v1/objects', { class: 'Plain', id: 'not-a-uuid', properties: {} }),
      post('/v1/objects', { properties: { name: 'no class' } }),
      { method: 'PATCH', path: `/v1/objects/Plain/${ID1}`, body: { properties: { size: 'x' } } },
      { method: 'PUT', path: `/v1/objects/Plain/${ID1}`, body: { class: 'Plain', properties: { size: 'x' } } },
      { method: 'PATCH', path: `/v1/objects/Plain/${ID1}`, raw: '', headers: { 'Content-Type': 'application/json' } },
      get('/v1/objects/Plain/abc'),
      get('/v1/objects?class=Nothing'),
      get('/v1/objects?class=Plain&limit=x'),
      get('/v1/objects?class=Plain&limit=9999&offset=9999'),
      { method: 'DELETE', path: `/v1/objects/Nothing/${ID1}` },
      get('/v1/schema/Plain'),
    ],
  },
  {
    name: 'objects: auto-schema adds classes and properties',
    setup: withPlain,
    steps: [
      post('/v1/objects', { class: 'Plain', id: ID1, properties: { name: 'x', extra: 'more', score: 2, when: '2024-01-02T03:04:05Z', on: true, list: ['a'] } }),
      post('/v1/objects', { class: 'Fresh', id: ID2, properties: { title: 'new' } }),
      get('/v1/schema'),
    ],
  },
  {
    name: 'batch: members succeed and fail in order',
    setup: withPlain,
    steps: [
      post('/v1/batch/objects', {
        objects: [
          { class: 'Plain', id: ID1, properties: { name: 'ok', size: 1 } },
          { class: 'Plain', id: ID2, properties: { name: 7 } },
          { class: 'Plain', id: ID3, properties: { size: 'big' } },
          { class: 'Plain', properties: { name: 'no id' } },
        ],
      }),
      post('/v1/batch/objects', { objects: [] }),
      post('/v1/batch/objects', { objects: [{ class: 'Plain', id: 'bad', properties: {} }] }),
      get('/v1/objects?class=Plain'),
    ],
  },
  {
    name: 'graphql: Get with limit and offset, and the default limit',
    setup: withNotes,
    steps: [
      graphql('{ Get { Note { text rank _additional { id } } } }'),
      graphql('{ Get { Note(limit: 1, offset: 1) { text _additional { id distance score certainty } } } }'),
      graphql('{ Get { Note(limit: 0) { text } } }'),
    ],
  },
  {
    name: 'graphql: bm25, nearText, nearVector and hybrid',
    setup: withNotes,
    steps: [
      graphql('{ Get { Note(bm25: {query: "robots"}) { text _additional { id score distance } } } }'),
      graphql('{ Get { Note(bm25: {query: "the"}) { text } } }'),
      graphql('{ Get { Note(bm25: {query: "bread", properties: ["text"]}, limit: 1) { rank } } }'),
      graphql('{ Get { Note(nearText: {concepts: ["bread soup"]}, limit: 2) { text _additional { id distance certainty } } } }'),
      graphql('{ Get { Note(nearText: {concepts: ["robots"], distance: 0.9}) { rank } } }'),
      graphql(`{ Get { Note(nearVector: {vector: [${embedText('quiet soup').join(',')}]}, limit: 2) { _additional { id distance } } } }`),
      graphql('{ Get { Note(hybrid: {query: "robots", alpha: 0.5}, limit: 3) { rank _additional { id score } } } }'),
      graphql('{ Get { Note(hybrid: {query: "robots", alpha: 0}) { rank } } }'),
      graphql('{ Get { Note(hybrid: {query: "robots", alpha: 0.25, fusionType: rankedFusion}, limit: 3) { rank _additional { id score } } } }'),
      graphql('{ Get { Note(hybrid: {query: "robots", fusionType: relativeScoreFusion}, limit: 3) { rank _additional { id score } } } }'),
    ],
  },
  {
    name: 'graphql: geo coordinates and phone numbers need sub-fields, a blob is a plain field',
    setup: [
      post('/v1/schema', {
        class: 'Place',
        vectorizer: 'none',
        properties: [
          { name: 'name', dataType: ['text'] },
          { name: 'location', dataType: ['geoCoordinates'] },
          { name: 'phone', dataType: ['phoneNumber'] },
          { name: 'image', dataType: ['blob'] },
        ],
      }),
      post('/v1/batch/objects', {
        objects: [
          { class: 'Place', id: ID1, properties: { name: 'harbour office', location: { latitude: 52.5, longitude: 4.25 }, phone: { input: '+31 20 1234567' }, image: 'aGk=' } },
        ],
      }),
    ],
    steps: [
      graphql('{ Get { Place { location } } }'),
      graphql('{ Get { Place { phone } } }'),
      graphql('{ Get { Place { name location { nope } } } }'),
      graphql('{ Get { Place(bm25: {query: "harbour"}) { name location { latitude longitude } phone { input } image _additional { id distance } } } }'),
      graphql('{ Get { Place { phone { input internationalFormatted nationalFormatted national valid countryCode defaultCountry } } } }'),
    ],
  },
  {
    name: 'graphql: syntax and validation errors',
    setup: [...withNotes, ...withPlain],
    steps: [
      graphql('{ Get { Note { text }'),
      graphql('{\n  Get {\n    Note(limit: ) { text }\n  }\n}'),
      graphql('{ Get { Note(limit: 2, bm25: {query: "robots"}) { text "x" } } }'),
      graphql('{ Get { Nothing { text } } }'),
      graphql('{ Get { Note { nope } } }'),
      graphql('{ Get { Plain(nearText: {concepts: ["x"]}) { name } } }'),
      graphql('{ Get { Plain(hybrid: {query: "x"}) { name } } }'),
      graphql('{ Get { Note(limit: "x") { text } } }'),
      graphql('{ Get { Note(bm25: {query: "x"}, nearText: {concepts: ["y"]}) { text } } }'),
      graphql(''),
      { method: 'POST', path: '/v1/graphql', raw: '{"query": "{', headers: { 'Content-Type': 'application/json' } },
    ],
  },
  {
    name: 'tenants: add, list, change and delete tenants, and their failures',
    setup: [post('/v1/schema', TICKET), ...withPlain],
    steps: [
      post('/v1/schema/Ticket/tenants', [{ name: 'acme' }, { name: 'globex', activityStatus: 'INACTIVE' }, { name: 'initech', activityStatus: 'COLD' }]),
      get('/v1/schema/Ticket/tenants'),
      post('/v1/schema/Ticket/tenants', [{ name: 'acme' }]),
      post('/v1/schema/Ticket/tenants', [{ name: 'bad name!' }]),
      post('/v1/schema/Ticket/tenants', []),
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'globex', activityStatus: 'ACTIVE' }] },
      { method: 'DELETE', path: '/v1/schema/Ticket/tenants', body: ['initech'] },
      get('/v1/schema/Ticket/tenants'),
      get('/v1/schema/Ticket'),
      get('/v1/schema/Nothing/tenants'),
      get('/v1/schema/Plain/tenants'),
      post('/v1/schema/Plain/tenants', [{ name: 'x' }]),
    ],
  },
  {
    name: "tenants: the workbench's tenant actions (many at once, status changes keeping the objects) and their failures",
    setup: withTickets,
    steps: [
      post('/v1/schema/Ticket/tenants', [{ name: 'dup' }, { name: 'dup' }]),
      post('/v1/schema/Ticket/tenants', [{ name: 'cold1', activityStatus: 'OFFLOADED' }]),
      post('/v1/schema/Ticket/tenants', [{ name: 'warm', activityStatus: 'WARM' }]),
      post('/v1/schema/Ticket/tenants', [{ name: '' }]),
      post('/v1/schema/Ticket/tenants', Array.from({ length: 101 }, (_, i) => ({ name: `many${i}` }))),
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme', activityStatus: 'INACTIVE' }, { name: 'globex', activityStatus: 'COLD' }] },
      get('/v1/objects?class=Ticket&tenant=acme'),
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme', activityStatus: 'ACTIVE' }, { name: 'globex', activityStatus: 'HOT' }] },
      get('/v1/objects?class=Ticket&tenant=acme'),
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme', activityStatus: 'ACTIVE' }] },
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'gone', activityStatus: 'ACTIVE' }] },
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme' }] },
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme', activityStatus: 'OFFLOADED' }] },
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: [{ name: 'acme', activityStatus: 'ACTIVE' }, { name: 'acme', activityStatus: 'INACTIVE' }] },
      { method: 'PUT', path: '/v1/schema/Ticket/tenants', body: Array.from({ length: 101 }, (_, i) => ({ name: `many${i}`, activityStatus: 'INACTIVE' })) },
      { method: 'DELETE', path: '/v1/schema/Ticket/tenants', body: ['gone'] },
      { method: 'DELETE', path: '/v1/schema/Ticket/tenants', body: ['acme', ''] },
      { method: 'DELETE', path: '/v1/schema/Ticket/tenants', body: ['acme'] },
      get('/v1/objects?class=Ticket&tenant=acme'),
      get('/v1/objects?class=Ticket&tenant=globex'),
    ],
  },
  {
    name: 'tenants: automatic tenant creation and activation, and the settings refused without multi-tenancy',
    setup: [
      post('/v1/schema', { ...TICKET, class: 'Auto', multiTenancyConfig: { enabled: true, autoTenantCreation: true, autoTenantActivation: true } }),
      post('/v1/schema/Auto/tenants', [{ name: 'sleepy', activityStatus: 'INACTIVE' }]),
      post('/v1/schema', TICKET),
    ],
    steps: [
      post('/v1/schema', { ...TICKET, class: 'NoTenancy', multiTenancyConfig: { enabled: false, autoTenantCreation: true } }),
      post('/v1/schema', { ...TICKET, class: 'NoTenancy', multiTenancyConfig: { autoTenantActivation: true } }),
      get('/v1/schema/Auto'),
      post('/v1/batch/objects', {
        objects: [
          { class: 'Auto', id: ID1, tenant: 'north', properties: { subject: 'made with its tenant', rank: 1 } },
          { class: 'Auto', id: ID2, tenant: 'south', properties: { subject: 'another tenant', rank: 2 } },
          { class: 'Auto', id: ID3, tenant: 'north', properties: { subject: 'same tenant', rank: 3 } },
        ],
      }),
      post('/v1/objects', { class: 'Auto', id: MISSING, tenant: 'east', properties: { subject: 'one object, new tenant' } }),
      post('/v1/batch/objects', { objects: [{ class: 'Auto', id: PLAIN_ID, tenant: 'sleepy', properties: { subject: 'wakes it' } }] }),
      post('/v1/batch/objects', { objects: [{ class: 'Auto', tenant: 'bad name!', properties: { subject: 'bad tenant' } }] }),
      post('/v1/batch/objects', { objects: [{ class: 'Auto', properties: { subject: 'no tenant' } }] }),
      post('/v1/objects', { class: 'Auto', tenant: 'bad name!', properties: { subject: 'bad tenant' } }),
      post('/v1/objects', { class: 'Auto', properties: { subject: 'no tenant' } }),
      get('/v1/schema/Auto/tenants'),
      { method: 'PUT', path: '/v1/schema/Auto/tenants', body: [{ name: 'north', activityStatus: 'INACTIVE' }] },
      get('/v1/objects?class=Auto&tenant=north'),
      get('/v1/schema/Auto/tenants'),
      post('/v1/objects', { class: 'Ticket', tenant: 'nobody', properties: { subject: 'no automatic creation here' } }),
      get('/v1/schema/Ticket/tenants'),
    ],
  },
  {
    name: 'tenants: objects live in their tenant, and requests without the right tenant fail',
    setup: [...withTickets, ...withPlain],
    steps: [
      get('/v1/objects?class=Ticket'),
      get('/v1/objects?class=Ticket&tenant=acme'),
      get('/v1/objects?class=Ticket&tenant=globex'),
      get('/v1/objects?class=Ticket&tenant=initech'),
      get('/v1/objects?class=Ticket&tenant=nope'),
      post('/v1/objects', { class: 'Ticket', properties: { subject: 'no tenant' } }),
      post('/v1/objects', { class: 'Ticket', id: ID3, tenant: 'globex', properties: { subject: 'new in globex' } }),
      post('/v1/objects', { class: 'Ticket', tenant: 'initech', properties: { subject: 'inactive' } }),
      post('/v1/objects', { class: 'Ticket', tenant: 'nope', properties: { subject: 'unknown' } }),
      post('/v1/objects', { class: 'Plain', tenant: 'acme', properties: { name: 'x' } }),
      post('/v1/objects', { class: 'Plain', id: ID3, tenant: 'acme', properties: { name: 'x' } }),
      post('/v1/objects', { class: 'Ticket', id: ID3, tenant: 'nope', properties: { subject: 'unknown' } }),
      post('/v1/objects', { class: 'Ticket', id: ID3, properties: { subject: 'no tenant' } }),
      get(`/v1/objects/Ticket/${ID1}`),
      get(`/v1/objects/Ticket/${ID1}?tenant=acme`),
      get(`/v1/objects/Ticket/${ID1}?tenant=initech`),
      { method: 'HEAD', path: `/v1/objects/Ticket/${ID2}?tenant=acme` },
      { method: 'HEAD', path: `/v1/objects/Ticket/${ID2}?tenant=globex` },
      { method: 'HEAD', path: `/v1/objects/Ticket/${ID2}` },
      { method: 'PATCH', path: `/v1/objects/Ticket/${ID1}`, body: { properties: { rank: 7 } } },
      { method: 'PATCH', path: `/v1/objects/Ticket/${ID1}?tenant=acme`, body: { tenant: 'acme', properties: { rank: 7 } } },
      { method: 'PUT', path: `/v1/objects/Ticket/${ID2}`, body: { class: 'Ticket', id: ID2, properties: { subject: 'replaced' } } },
      { method: 'PUT', path: `/v1/objects/Ticket/${ID2}?tenant=acme`, body: { class: 'Ticket', id: ID2, tenant: 'acme', properties: { subject: 'replaced' } } },
      { method: 'DELETE', path: `/v1/objects/Ticket/${ID1}` },
      { method: 'DELETE', path: `/v1/objects/Ticket/${ID1}?tenant=globex` },
      get('/v1/objects?class=Ticket&tenant=acme'),
      get('/v1/objects?class=Ticket&tenant=globex'),
      post('/v1/batch/objects', {
        objects: [
          { class: 'Ticket', id: ID3, tenant: 'acme', properties: { subject: 'batched' } },
          { class: 'Ticket', id: ID2, properties: { subject: 'no tenant' } },
          { class: 'Ticket', id: ID2, tenant: 'initech', properties: { subject: 'inactive' } },
          { class: 'Ticket', id: ID2, tenant: 'zzz', properties: { subject: 'unknown' } },
        ],
      }),
    ],
  },
  {
    name: 'tenants: GraphQL Get and Aggregate take the tenant argument',
    setup: [...withTickets, ...withPlain],
    steps: [
      graphql('{ Get { Ticket { subject } } }'),
      graphql('{ Get { Ticket(tenant: "acme") { subject rank _additional { id } } } }'),
      graphql('{ Get { Ticket(tenant: "acme", bm25: {query: "robots"}) { subject } } }'),
      graphql('{ Get { Ticket(tenant: "initech") { subject } } }'),
      graphql('{ Get { Ticket(tenant: "nope") { subject } } }'),
      graphql('{ Get { Plain(tenant: "acme") { name } } }'),
      graphql('{ Aggregate { Ticket { meta { count } } Plain { meta { count } } } }'),
      graphql('{ Aggregate { Plain { meta { count } } a: Ticket(tenant: "acme") { meta { count } } b: Ticket(tenant: "globex") { meta { count } } c: Ticket(tenant: "initech") { meta { count } } } }'),
    ],
  },
  {
    name: 'named vectors: a class with three vectors, its objects and the searches on each target',
    steps: [
      post('/v1/schema', RECIPE),
      get('/v1/schema/Recipe'),
      post('/v1/batch/objects', { objects: RECIPES }),
      get(`/v1/objects/Recipe/${ID1}?include=vector`),
      get(`/v1/objects/Recipe/${ID1}`),
      graphql('{ Get { Recipe { title _additional { id vectors { own } } } } }'),
      graphql('{ Get { Recipe(nearText: {concepts: ["robots"]}) { title } } }'),
      graphql('{ Get { Recipe(nearText: {concepts: ["robots"], targetVectors: ["title_vec"]}) { title _additional { distance } } } }'),
      graphql('{ Get { Recipe(nearText: {concepts: ["robots"], targetVectors: ["body_vec"]}) { title _additional { distance } } } }'),
      graphql('{ Get { Recipe(hybrid: {query: "robots", targetVectors: ["body_vec"]}) { title _additional { score } } } }'),
      graphql('{ Get { Recipe(hybrid: {query: "robots"}) { title } } }'),
      graphql('{ Get { Recipe(nearVector: {vector: [0.1, 0.2, 0.3], targetVectors: ["own"]}) { title _additional { distance } } } }'),
    ],
  },
  {
    name: 'graphql: pages beyond the result window, and references read through the classes they point to, added by a merge and replaced',
    setup: [
      ...withNotes,
      ...withPlain,
      post('/v1/schema', { class: 'Pointer', vectorizer: 'none', properties: [{ name: 'name', dataType: ['text'] }, { name: 'to', dataType: ['Note', 'Plain'] }] }),
      // An id of its own: the real server resolves a reference by id in every class it may point to.
      post('/v1/objects', { class: 'Plain', id: PLAIN_ID, properties: { name: 'plain one' } }),
      post('/v1/batch/objects', {
        objects: [
          { class: 'Pointer', id: ID1, properties: { name: 'both', to: [{ beacon: `weaviate://localhost/Note/${ID2}` }, { beacon: `weaviate://localhost/Plain/${PLAIN_ID}` }] } },
          { class: 'Pointer', id: ID2, properties: { name: 'none' } },
        ],
      }),
    ],
    steps: [
      graphql('{ Get { Note(limit: 10, offset: 9995) { text } } }'),
      graphql('{ Get { Note(where: {path: ["rank"], operator: GreaterThan, valueInt: 0}, limit: 25, offset: 9990) { text } } }'),
      graphql('{ Get { Note(sort: [{path: ["rank"]}], limit: 10001) { text } } }'),
      graphql('{ Get { Note(bm25: {query: "robots"}, limit: 10, offset: 9995) { text } } }'),
      graphql('{ Get { Note(nearText: {concepts: ["robots"]}, limit: 10, offset: 9995) { text } } }'),
      graphql('{ Get { Note(hybrid: {query: "robots"}, limit: 10, offset: 9995) { text } } }'),
      graphql('{ Get { Note(sort: [{path: ["rank"]}], limit: 10, offset: 9990) { text } } }'),
      graphql('{ Get { Pointer(sort: [{path: ["name"]}]) { name to { ... on Note { __typename text _additional { id } } ... on Plain { __typename _additional { id } } } } } }'),
      get('/v1/objects?class=Pointer'),
      get(`/v1/objects/Pointer/${ID1}`),
      // A merge adds the references it names to those the object holds, also one it holds already.
      { method: 'PATCH', path: `/v1/objects/Pointer/${ID1}`, body: { properties: { name: 'again', to: [{ beacon: `weaviate://localhost/Note/${ID2}` }] } } },
      get(`/v1/objects/Pointer/${ID1}`),
      // The references endpoint replaces the whole list; a property that holds no references is refused, an unknown object is not found.
      { method: 'PUT', path: `/v1/objects/Pointer/${ID1}/references/to`, body: [{ beacon: `weaviate://localhost/Plain/${PLAIN_ID}` }] },
      get(`/v1/objects/Pointer/${ID1}`),
      { method: 'PUT', path: `/v1/objects/Pointer/${ID1}/references/to`, body: [] },
      get(`/v1/objects/Pointer/${ID1}`),
      { method: 'PUT', path: `/v1/objects/Pointer/${MISSING}/references/to`, body: [] },
    ],
  },
  {
    name: 'meta: the version',
    steps: [get('/v1/meta')],
  },
  {
    name: 'aliases: the list of a database without aliases',
    steps: [get('/v1/aliases'), ...withPlain, get('/v1/aliases')],
  },
  {
    name: 'graphql: where filters of every operator on every data type',
    setup: withShelf,
    steps: [
      ...SHELF_FILTERS.map((where) => graphql(`{ Get { Shelf(where: ${where}) { title _additional { id } } } }`)),
      graphql('{ Get { Shelf(where: {operator: Or, operands: [{path: ["count"], operator: Equal, valueInt: 5}, {path: ["flag"], operator: Equal, valueBoolean: true}]}) { title } } }'),
      graphql('{ Get { Shelf(where: {operator: And, operands: [{path: ["tags"], operator: ContainsAny, valueText: ["fruit"]}, {path: ["price"], operator: LessThan, valueNumber: 2}]}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}, bm25: {query: "pear apple"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}, limit: 2, offset: 1) { title } } }'),
    ],
  },
  {
    name: 'graphql: where filters the server refuses',
    setup: withShelf,
    steps: [
      graphql('{ Get { Shelf(where: {path: ["nope"], operator: Equal, valueText: "x"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: Equal, valueText: "x"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["price"], operator: Equal, valueInt: 7}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["hidden"], operator: Equal, valueText: "x"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["ref"], operator: Like, valueText: "1*"}) { title } } }'),
      graphql('{ Get { Shelf(where: {operator: And, operands: []}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}, after: "' + ID1 + '", limit: 2) { title } } }'),
    ],
  },
  {
    name: 'graphql: sort both ways on every sortable type, and the cursor',
    setup: withShelf,
    steps: [
      ...['title', 'code', 'count', 'price', 'flag', 'when', 'ref', 'tags'].flatMap((path) =>
        ['asc', 'desc'].map((order) => graphql(`{ Get { Shelf(sort: [{path: ["${path}"], order: ${order}}]) { title } } }`)),
      ),
      // The object's own id, also under a filter (the workbench's "(id)" order of a filtered page).
      ...['_id', 'id'].flatMap((path) =>
        ['asc', 'desc'].map((order) => graphql(`{ Get { Shelf(sort: [{path: ["${path}"], order: ${order}}]) { title _additional { id } } } }`)),
      ),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}, sort: [{path: ["_id"], order: asc}], limit: 2, offset: 1) { title } } }'),
      graphql('{ Get { Shelf(sort: {path: ["count"], order: asc}, where: {path: ["count"], operator: GreaterThan, valueInt: 0}, limit: 2, offset: 1) { title } } }'),
      graphql('{ Get { Shelf(sort: {path: ["nope"]}) { title } } }'),
      graphql('{ Get { Shelf(sort: {path: ["title"]}) { title } } }'),
      graphql('{ Get { Shelf(sort: {path: ["title"]}, bm25: {query: "pear"}) { title } } }'),
      graphql('{ Get { Shelf(sort: {path: ["count"]}, after: "' + ID1 + '", limit: 2) { title } } }'),
      graphql('{ Get { Shelf(after: "' + ID1 + '", limit: 2) { title _additional { id } } } }'),
      graphql('{ Get { Shelf(after: "' + ID1 + '") { title } } }'),
      get(`/v1/objects?class=Shelf&limit=2&after=${ID2}`),
    ],
  },
  {
    name: 'graphql: text filters of stopwords only, the failures of an operand, values of the wrong kind',
    setup: [...withShelf, post('/v1/objects', { class: 'Shelf', id: '00000000-0000-4000-8000-000000000007', properties: { title: 'with a vector', count: 3 }, vector: [0.5, 0.5] })],
    steps: [
      graphql('{ Get { Shelf(where: {path: ["title"], operator: Equal, valueText: "the"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["title"], operator: Equal, valueText: "the pear"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["tags"], operator: ContainsAll, valueText: ["fruit", "a"]}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["tags"], operator: ContainsAny, valueText: ["jam", "a"]}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["tags"], operator: ContainsAny, valueText: ["of", "a"]}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["code"], operator: Equal, valueText: "the"}) { title } } }'),
      graphql('{ Get { Shelf(bm25: {query: "pear"}, where: {path: ["title"], operator: Equal, valueText: "a"}) { title } } }'),
      graphql('{ Get { Shelf(nearVector: {vector: [0.1, 0.2]}, where: {path: ["title"], operator: Equal, valueText: "a"}) { title } } }'),
      graphql('{ Aggregate { Shelf(where: {path: ["title"], operator: Equal, valueText: "and"}) { meta { count } } } }'),
      graphql('{ Get { Shelf(where: {operator: And, operands: [{path: ["count"], operator: Equal, valueInt: 3}, {path: ["nope"], operator: Equal, valueInt: 3}]}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["when"], operator: Equal, valueDate: "wrong"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["when"], operator: Equal, valueDate: "2024-01-02T00:00"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["flag"], operator: Equal, valueBoolean: "wrong"}) { title } } }'),
      graphql('{ Get { Shelf(where: {path: ["count"], operator: ContainsAny, valueInt: [1, "x"]}) { title } } }'),
      graphql('{ Get { Shelf(where: {operator: Or, operands: [{path: ["count"], operator: Equal, valueInt: 1}, {path: ["price"], operator: Equal, valueNumber: true}]}) { title } } }'),
      graphql('{ Aggregate { Shelf(where: {path: ["count"], operator: Equal, valueInt: 2.5}) { meta { count } } } }'),
      graphql('{ Get { Shelf(nearVector: {vector: [0.1, 0.2, 0.3]}, where: {path: ["count"], operator: Equal, valueInt: 3}) { title } } }'),
    ],
  },
  {
    name: 'graphql: sort by id and by text without regard to case, the cursor with each refused argument',
    setup: [...withShelf, post('/v1/objects', { class: 'Shelf', id: '00000000-0000-4000-8000-000000000006', properties: { title: 'apple' } })],
    steps: [
      graphql('{ Get { Shelf(sort: [{path: ["id"], order: desc}]) { title } } }'),
      graphql('{ Get { Shelf(sort: [{path: ["_id"]}], limit: 2) { title } } }'),
      graphql('{ Get { Shelf(sort: [{path: ["title"], order: asc}]) { title } } }'),
      graphql('{ Get { Shelf(sort: [{path: ["title"], order: desc}]) { title } } }'),
      graphql(`{ Get { Shelf(after: "${ID1}", limit: 2, offset: 1, where: {path: ["count"], operator: Equal, valueInt: 3}, sort: [{path: ["count"]}]) { title } } }`),
      get(`/v1/objects?class=Shelf&limit=2&offset=1&after=${ID1}`),
    ],
  },
  {
    name: 'objects: a changed object keeps its place in a filtered listing unless its vector changes; batch checks the properties before the tenant; PUT of an invalid object',
    setup: [...withTickets, ...withShelf],
    steps: [
      { method: 'PATCH', path: `/v1/objects/Shelf/${ID3}`, body: { properties: { count: 4 } } },
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}) { title } } }'),
      { method: 'PATCH', path: `/v1/objects/Shelf/${ID3}`, body: { properties: { count: 4 }, vector: [0.5, 0.5] } },
      graphql('{ Get { Shelf(where: {path: ["count"], operator: GreaterThan, valueInt: 0}) { title } } }'),
      post('/v1/batch/objects', {
        objects: [
          { class: 'Ticket', id: ID3, tenant: 'initech', properties: { subject: 'inactive', rank: 'x' } },
          { class: 'Ticket', id: ID3, tenant: 'initech', properties: { subject: 'inactive' }, vector: [0.5, 0.5] },
          { class: 'Ticket', id: ID3, properties: { rank: 'x' } },
        ],
      }),
      { method: 'PUT', path: `/v1/objects/Shelf/${ID1}`, body: { class: 'Shelf', id: ID1, properties: { count: 'x' } } },
      graphql('{ Get { Shelf(where: {path: ["count"], operator: Equal, valueInt: 5}) { title _additional { vector } } } }'),
    ],
  },
  {
    name: 'tenants and named vectors: what each kind of search checks before the tenant, and how it names the tenant failure',
    setup: [
      ...withTickets,
      post('/v1/schema', { ...RECIPE, class: 'Dish', multiTenancyConfig: { enabled: true } }),
      post('/v1/schema/Dish/tenants', [{ name: 'acme' }, { name: 'cold', activityStatus: 'INACTIVE' }]),
    ],
    steps: [
      graphql('{ Get { Ticket(tenant: "nope", bm25: {query: "robots"}) { subject } } }'),
      graphql('{ Get { Ticket(tenant: "initech", nearVector: {vector: [0.1, 0.2]}) { subject } } }'),
      graphql('{ Get { Dish(tenant: "cold", nearText: {concepts: ["robots"], targetVectors: ["title_vec"]}) { title } } }'),
      graphql('{ Get { Dish(tenant: "cold", nearText: {concepts: ["robots"], certainty: 0.5}) { title } } }'),
      graphql('{ Get { Dish(tenant: "cold", nearText: {concepts: ["robots"], certainty: 0.5, targetVectors: ["body_vec"]}) { title } } }'),
      graphql('{ Get { Dish(tenant: "cold", nearText: {concepts: ["robots"], targetVectors: ["own"]}) { title } } }'),
      graphql('{ Get { Dish(tenant: "cold", nearVector: {vector: [0.1, 0.2, 0.3]}) { title } } }'),
      graphql('{ Get { Dish(tenant: "cold", hybrid: {query: "robots"}) { title } } }'),
      graphql('{ Get { Dish(tenant: "acme", bm25: {query: "robots"}, where: {path: ["nope"], operator: Equal, valueText: "x"}) { title } } }'),
    ],
  },
  {
    name: 'graphql: no schema at all',
    steps: [graphql('{ Get { Note { text } } }')],
  },
  {
    name: 'auth: no key, the right key, a wrong key, and open paths',
    keyed: true,
    steps: [
      get('/v1/schema', { headers: {} }),
      get('/v1/schema', { headers: BEARER }),
      get('/v1/schema', { headers: { Authorization: 'Bearer wrong' } }),
      get('/v1/schema', { headers: { 'X-Weaviate-Api-Key': KEY } }),
      get(`/v1/schema?access_token=${KEY}`, { headers: {} }),
      get('/v1/.well-known/ready', { headers: {} }),
      get('/v1/nothing', { headers: {} }),
    ],
  },
  {
    name: "auth: the caller's own information, with and without a key",
    keyed: true,
    steps: [get('/v1/users/own-info', { headers: BEARER }), get('/v1/users/own-info', { headers: {} })],
  },
  {
    name: "auth: the caller's own information on an open server",
    steps: [get('/v1/users/own-info')],
  },
  {
    name: 'CORS: preflight and simple requests',
    steps: [
      { method: 'OPTIONS', path: '/v1/schema', headers: { Origin: 'http://example.org', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type,authorization' }, compareHeaders: CORS },
      { method: 'OPTIONS', path: '/v1/objects/Plain/abc', compareHeaders: CORS },
      get('/v1/schema', { headers: { Origin: 'http://example.org' }, compareHeaders: CORS }),
      get('/v1/nothing', { headers: { Origin: 'http://example.org' }, compareHeaders: CORS }),
    ],
  },
  {
    name: 'not-found paths and methods',
    steps: [
      get('/v1/nothing'),
      get('/v2/schema'),
      { method: 'PUT', path: '/v1/schema', body: {}, compareHeaders: ['allow'] },
      { method: 'GET', path: '/v1/batch/objects', compareHeaders: ['allow'] },
      get('/v1/schema/Nothing'),
      get(`/v1/objects/Nothing/${ID1}`),
    ],
  },
];

/**
 * Differences the sandbox keeps, each with its reason. Key: "<case name> #<step index>";
 * `drop` names the members (dotted paths into the compared reply) left out of the comparison.
 */
const KNOWN_DIFFERENCES: { step: string; drop: string[]; reason: string }[] = [
  {
    step: 'meta: the version #0',
    drop: ['body.hostname', 'body.modules'],
    reason: 'the real server names the address it listens on and every module it was built with; the sandbox has two text2vec modules',
  },
  {
    step: 'graphql: geo coordinates and phone numbers need sub-fields, a blob is a plain field #4',
    drop: ['internationalFormatted', 'nationalFormatted', 'national', 'valid', 'countryCode', 'defaultCountry'].map((f) => `body.data.Get.Place.0.phone.${f}`),
    reason: 'the real server parses a phone number into its parts; the sandbox stores only what was sent (the input) and answers the parts with null',
  },
  {
    step: 'objects: auto-schema adds classes and properties #2',
    drop: ['body.classes'],
    reason:
      'the real server gives a class that auto-schema creates a named vector ("default" in vectorConfig) instead of the ' +
      'class-level vectorizer and index settings; the sandbox has no named vectors and keeps the class-level form',
  },
  {
    step: 'not-found paths and methods #3',
    drop: ['headers.allow', 'body.message'],
    reason: 'the real server also deletes objects in batches (DELETE /v1/batch/objects with a where filter); the sandbox has no such route',
  },
];

/**
 * What an older release answers otherwise than the newest, whose answers the sandbox gives: taken out of both
 * replies of every step against that release.
 */
const RELEASE_DIFFERENCES: { releases: string[]; reason: string; apply: (reply: Compared) => void }[] = [
  {
    releases: ['v1.38.14'],
    reason: 'v1.39 added the rotational quantizer settings centering and trainingLimit to the vector index settings',
    apply: (reply) => dropMembers(reply.body, 'rq', ['centering', 'trainingLimit']),
  },
  {
    releases: ['v1.38.14'],
    reason: 'v1.39 allows the headers of its Meta model module (X-Meta-Baseurl, X-Meta-Api-Key) in CORS requests',
    apply: (reply) => {
      const allowed = reply.headers['access-control-allow-headers'];
      if (allowed) reply.headers['access-control-allow-headers'] = allowed.replace(', X-Meta-Baseurl, X-Meta-Api-Key', '');
    },
  },
  {
    releases: ['v1.38.14'],
    reason: 'the meta data names the release',
    apply: (reply) => {
      const meta = reply.body as { version?: unknown; grpcMaxMessageSize?: unknown } | null;
      if (meta?.grpcMaxMessageSize !== undefined && typeof meta.version === 'string') meta.version = '<release>';
    },
  },
];

/** Removes the named members of every object found under `key`, at any depth. */
function dropMembers(value: unknown, key: string, members: string[]): void {
  if (value === null || typeof value !== 'object') return;
  for (const [k, v] of Object.entries(value)) {
    if (k === key && v !== null && typeof v === 'object') for (const m of members) delete (v as Record<string, unknown>)[m];
    dropMembers(v, key, members);
  }
}

interface Compared {
  status: number;
  statusText: string;
  contentType: string | null;
  headers: Record<string, string | null>;
  body: unknown;
}

function compared(answer: Answer, step: Step, ids: Map<string, string>): Compared {
  return {
    status: answer.status,
    statusText: answer.statusText,
    contentType: answer.headers.get('content-type'),
    headers: Object.fromEntries(
      (step.compareHeaders ?? []).map((h) => [h, h === 'allow' ? (answer.headers.get(h)?.split(',').sort().join(',') ?? null) : answer.headers.get(h)]),
    ),
    body: normalise(answer.json === undefined ? answer.text : answer.json, ids, FIXED_IDS),
  };
}

function dropPath(value: Compared, dotted: string): void {
  const parts = dotted.split('.');
  let at: any = value;
  for (const part of parts.slice(0, -1)) at = at?.[part];
  if (at && typeof at === 'object') delete at[parts.at(-1)!];
}

async function send(base: string, step: Step, defaultHeaders: Record<string, string>): Promise<Answer> {
  return call(base, step.method, step.path, { body: step.body, raw: step.raw, headers: { ...defaultHeaders, ...step.headers } });
}

// Every release built here; the newest must be (scripts/test.sh runs this suite only then).
const releases = weaviateVersions.filter((version, i) => i === 0 || weaviateBuilt(version));
for (const version of weaviateVersions.filter((v) => !releases.includes(v))) {
  console.warn(`conformance: the real Weaviate server ${version} is not built: its comparison is skipped`);
}

describe.each(releases)('the sandbox answers like the real server %s', (version) => {
  const cleanup = new Cleanup();
  const servers: Record<'open' | 'keyed', { sandbox: Sandbox; real: WeaviateServer }> = {} as never;

  beforeAll(async () => {
    const sandbox = cleanup.add(await startSandbox({ port: 0 }));
    const keyedSandbox = cleanup.add(await startSandbox({ port: 0, apiKeys: [KEY] }));
    const real = await startRealServer(cleanup, { version });
    const keyedReal = await startRealServer(cleanup, { version, apiKeys: [KEY] });
    servers.open = { sandbox, real };
    servers.keyed = { sandbox: keyedSandbox, real: keyedReal };
  });
  afterAll(() => cleanup.run());

  test.each(CASES.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const { sandbox, real } = servers[c.keyed ? 'keyed' : 'open'];
    const auth = c.keyed ? BEARER : {};
    await call(sandbox.url, 'POST', '/__sandbox/reset', { body: { demo: false } });
    await dropAllCollections(real.url, auth);
    const replies: Record<'sandbox' | 'real', Compared[]> = { sandbox: [], real: [] };
    for (const [side, url] of [['sandbox', sandbox.url], ['real', real.url]] as const) {
      const ids = new Map<string, string>();
      for (const step of c.setup ?? []) {
        const answer = await send(url, step, auth);
        expect([side, step.method, step.path, answer.status, answer.text]).toEqual([side, step.method, step.path, 200, answer.text]);
      }
      for (const step of c.steps) replies[side].push(compared(await send(url, step, auth), step, ids));
    }
    c.steps.forEach((_, i) => {
      for (const known of KNOWN_DIFFERENCES.filter((k) => k.step === `${c.name} #${i}`)) {
        for (const path of known.drop) {
          dropPath(replies.sandbox[i]!, path);
          dropPath(replies.real[i]!, path);
        }
      }
    });
    for (const difference of RELEASE_DIFFERENCES.filter((d) => d.releases.includes(version))) {
      for (const reply of [...replies.sandbox, ...replies.real]) difference.apply(reply);
    }
    const label = (list: Compared[]) => list.map((reply, i) => ({ step: `#${i} ${c.steps[i]!.method} ${c.steps[i]!.path}`, ...reply }));
    expect(label(replies.sandbox)).toEqual(label(replies.real));
  });
});
