// The workbench in Chromium against the real Weaviate server: connect with and without a key,
// the schema views, browse and the three searches, edit and delete, insert in every mode, a CSV
// import that creates a collection, and the GraphQL console. A recording proxy in front of the
// server gives the tests the requests the page sent.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connect, connectLocal, editorText, errorLine, fillEditor, openWorkbench, railNames, useCluster } from '../workbench.js';
import { startRecordingProxy, type RecordingProxy } from './proxy.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const KEY = 'real-cluster-key';
const BOOK = {
  class: 'Book',
  description: 'Books on a few topics',
  vectorizer: 'text2vec-transformers',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'summary', dataType: ['text'] },
    { name: 'genre', dataType: ['text'], tokenization: 'field' },
    { name: 'pages', dataType: ['int'] },
  ],
};
const GADGET = {
  class: 'Gadget',
  vectorizer: 'none',
  properties: [
    { name: 'name', dataType: ['text'] },
    { name: 'price', dataType: ['number'], indexRangeFilters: true },
  ],
};
const TOPICS = [
  ['robots', 'robots and machines in the factory'],
  ['cooking', 'bread, soup and spices in the kitchen'],
  ['space', 'rockets, orbits and planets seen through a telescope'],
];
const books = Array.from({ length: 12 }, (_, i) => {
  const [genre, words] = TOPICS[i % TOPICS.length]!;
  return { class: 'Book', properties: { title: `Book ${i + 1} on ${genre}`, summary: `A story about ${words}.`, genre, pages: 100 + i } };
});
const gadgets = Array.from({ length: 3 }, (_, i) => ({ class: 'Gadget', properties: { name: `Gadget ${i + 1}`, price: 10 + i } }));

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;
let keyed: WeaviateServer;
let proxy: RecordingProxy;

async function rest(method: string, path: string, body?: unknown, server = real, headers: Record<string, string> = {}) {
  const reply = await fetch(`${server.url}${path}`, {
    method,
    headers: { ...headers, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : undefined };
}

async function loadFixtures(server: WeaviateServer, headers: Record<string, string> = {}) {
  await dropAllCollections(server.url, headers);
  for (const definition of [BOOK, GADGET]) expect((await rest('POST', '/v1/schema', definition, server, headers)).status).toBe(200);
  const batch = await rest('POST', '/v1/batch/objects', { objects: [...books, ...gadgets] }, server, headers);
  expect(batch.json.filter((r: { result: { errors?: unknown } }) => r.result.errors)).toEqual([]);
}

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  keyed = await startRealServer(cleanup, { apiKeys: [KEY] });
  proxy = cleanup.add(await startRecordingProxy(real.url));
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(() => loadFixtures(real));

/** The rail's names, sorted: the real server lists its collections in no fixed order. */
const collections = async (page: Page) => (await railNames(page)).sort();
const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
const shownIds = (page: Page) => page.locator('.object-pre').evaluateAll((pres) => pres.map((p) => JSON.parse(p.textContent!)._additional.id as string));

async function open(collection?: string, tab?: string) {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, proxy.url);
  if (collection) await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  if (tab) await opened.page.getByRole('tab', { name: tab }).click();
  return opened;
}

/** Runs a search from the Objects view and returns the GraphQL request it sent. */
async function search(page: Page, mode: string, text: string) {
  await page.getByRole('radio', { name: mode }).check();
  await page.getByRole('textbox', { name: 'Search query' }).fill(text);
  const since = proxy.lastSeq();
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await expect.poll(() => proxy.requests(since).some((r) => r.method === 'POST' && r.path === '/v1/graphql')).toBe(true);
  await page.getByRole('button', { name: 'Search', exact: true }).waitFor();
  return proxy.requests(since).find((r) => r.method === 'POST' && r.path === '/v1/graphql')!;
}

/** The ids the real server itself answers for a query, in order. */
async function realIds(query: string): Promise<string[]> {
  const reply = await rest('POST', '/v1/graphql', { query });
  expect(reply.json.errors).toBeUndefined();
  return (Object.values(reply.json.data.Get)[0] as { _additional: { id: string } }[]).map((o) => o._additional.id);
}

describe('connect', () => {
  test('an anonymous server lists its collections; a keyed one needs the right key', async () => {
    await loadFixtures(keyed, { Authorization: `Bearer ${KEY}` });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, real.url);
    expect(await collections(page)).toEqual(['Book', 'Gadget']);
    await expect.poll(() => page.getByRole('status').textContent()).toBe('Connected');

    await connectLocal(page, keyed.url);
    // The status, and the server's own words after it.
    const anonymous = await fetch(`${keyed.url}/v1/schema`);
    const refusal = ((await anonymous.json()) as { message: string }).message;
    expect(refusal).not.toBe('');
    expect(await errorLine(page)).toBe(`Weaviate returned 401 Unauthorized: ${refusal}`);
    expect(await railNames(page)).toEqual([]);
    await useCluster(page, KEY);
    await connect(page);
    expect(await collections(page)).toEqual(['Book', 'Gadget']);
    await useCluster(page, 'wrong-key');
    await connect(page);
    expect(await errorLine(page)).toMatch(/^Weaviate returned 401 Unauthorized: \S/);
    expectQuiet(/401/);
    await page.close();
  });
});

describe('schema views', () => {
  test('Overview, Schema and Index show the collections as the real server describes them', async () => {
    const { page, expectQuiet } = await open();
    // One card per collection the server lists (it lists them in a different order from one request to the next).
    const listed = (await rest('GET', '/v1/schema')).json.classes.map((c: { class: string }) => c.class);
    // The object counts join the chips once they have arrived.
    await expect.poll(() => page.locator('.overview-card .count-chip').count()).toBe(2);
    const cards = await page.locator('.overview-card').evaluateAll((list) =>
      list.map((card) => [
        card.querySelector('h2')!.textContent,
        card.querySelector('.overview-card-description')!.textContent,
        ...[...card.querySelectorAll('.info-chip')].map((c) => c.textContent),
      ]),
    );
    expect(cards.map((c) => c[0]).sort()).toEqual([...listed].sort());
    expect(cards.sort()).toEqual([
      ['Book', 'Books on a few topics', 'text2vec-transformers', 'hnsw', '4 fields', '12 objects'],
      ['Gadget', 'No description', 'none', 'hnsw', '2 fields', '3 objects'],
    ]);
    await page.getByRole('button', { name: 'Open Book' }).click();
    expect(await page.getByRole('tab', { selected: true }).textContent()).toBe('Schema');
    const rows = await page.locator('.content-panel [role="row"]').evaluateAll((list) => list.map((r) => r.textContent));
    expect(rows).toEqual([
      'FieldTypeTokenizationFilterSearch',
      'titleNo descriptiontextwordOnOn',
      'summaryNo descriptiontextwordOnOn',
      'genreNo descriptiontextfieldOnOn',
      'pagesNo descriptionintdefaultOnOff',
    ]);
    await page.getByRole('button', { name: /^Gadget/ }).click();
    await page.getByRole('tab', { name: 'Index' }).click();
    const summary = await page.locator('.content-panel .summary-card').evaluateAll((list) =>
      list.map((c) => [c.querySelector('.summary-label')!.textContent, c.querySelector('.summary-value')!.textContent]),
    );
    expect(summary).toEqual([['Vector index', 'hnsw'], ['Distance', 'cosine'], ['Property indexes', '2/2']]);
    const stored = (await rest('GET', '/v1/schema/Gadget')).json;
    expect(await page.getByRole('region', { name: 'Vector index configuration as JSON' }).textContent()).toBe(JSON.stringify(stored.vectorIndexConfig, null, 2));
    expectQuiet();
    await page.close();
  });

  test('deleting a collection after typing its name removes it from the server', async () => {
    const { page, expectQuiet } = await open('Gadget', 'Schema');
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    await page.getByRole('textbox', { name: /to confirm/ }).fill('Gadget');
    await page.locator('.delete-modal-confirm').click();
    await page.getByRole('dialog', { name: 'Delete Collection' }).waitFor({ state: 'detached' });
    await expect.poll(() => collections(page)).toEqual(['Book']);
    expect((await rest('GET', '/v1/schema')).json.classes.map((c: { class: string }) => c.class)).toEqual(['Book']);
    expectQuiet();
    await page.close();
  });
});

describe('objects', () => {
  test('browse lists the first page in the server order', async () => {
    const { page, expectQuiet } = await open('Book', 'Objects');
    await page.locator('.object-card').first().waitFor();
    const listed = (await rest('GET', '/v1/objects?class=Book&limit=10')).json.objects.map((o: { id: string }) => o.id);
    expect(await cardIds(page)).toEqual(listed);
    expectQuiet();
    await page.close();
  });

  test('pages through the cursor, a filter, sorting and the table agree with the real server', async () => {
    const { page, expectQuiet } = await open('Book', 'Objects');
    await page.locator('.object-card').first().waitFor();
    await page.getByRole('combobox', { name: 'Limit' }).selectOption('5');
    const all = (await rest('GET', '/v1/objects?class=Book&limit=100')).json.objects.map((o: { id: string }) => o.id);
    const press = async (name: string, expected: string[], ids = cardIds) => {
      await page.getByRole('button', { name, exact: true }).click();
      await expect.poll(() => ids(page)).toEqual(expected);
    };
    await press('Search', all.slice(0, 5));
    await expect.poll(() => page.locator('.page-range').textContent()).toBe('1–5 of 12');
    await press('Next', all.slice(5, 10));
    await press('Next', all.slice(10, 12));
    expect(await page.locator('.page-range').textContent()).toBe('11–12 of 12');
    await press('Previous', all.slice(5, 10));

    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('pages');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('GreaterThanEqual');
    await page.getByLabel('Filter 1 value').fill('105');
    await page.getByRole('combobox', { name: 'Sort by' }).selectOption('pages');
    await page.getByRole('combobox', { name: 'Order' }).selectOption('desc');
    const since = proxy.lastSeq();
    const expected = await realIds(
      '{ Get { Book(where: {path: ["pages"], operator: GreaterThanEqual, valueInt: 105}, sort: [{path: ["pages"], order: desc}], limit: 5) { _additional { id } } } }',
    );
    await press('Search', expected, shownIds);
    const sent = proxy.requests(since).filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => JSON.parse(r.body).query as string);
    expect(sent[0]).toContain('Book(where: {path: ["pages"], operator: GreaterThanEqual, valueInt: 105}, limit: 5, sort: [{path: ["pages"], order: desc}])');
    await expect.poll(() => page.locator('.page-range').textContent()).toBe('1–5 of 7');

    await page.getByRole('radio', { name: 'Table' }).check();
    const firstCells = page.locator('.object-table tbody tr:not(.table-spacer) td:first-child');
    expect(await firstCells.allTextContents()).toEqual(expected);
    expectQuiet();
    await page.close();
  });

  test('"(id)" with a filter pages in id order, and a whole number beyond 2^53 reaches the server exactly', async () => {
    const { page, expectQuiet } = await open('Book', 'Objects');
    await page.locator('.object-card').first().waitFor();
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('pages');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('GreaterThanEqual');
    await page.getByLabel('Filter 1 value').fill('103');
    // The listing's order is the id order; the server sorts a filtered Get by its id the same way.
    const listed = (await rest('GET', '/v1/objects?class=Book&limit=100')).json.objects as { id: string; properties: { pages: number } }[];
    const expected = listed.filter((o) => o.properties.pages >= 103).map((o) => o.id).slice(0, 10);
    let since = proxy.lastSeq();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => shownIds(page)).toEqual(expected);
    const queries = () => proxy.requests(since).filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => JSON.parse(r.body).query as string);
    expect(queries()[0]).toContain('sort: [{path: ["_id"], order: asc}]');

    await page.getByLabel('Filter 1 value').fill('9007199254740993');
    since = proxy.lastSeq();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => page.locator('.objects-view .empty-state').count()).toBe(1);
    expect(queries()[0]).toContain('valueInt: 9007199254740993}');
    expect(await page.locator('.objects-view .error-message').count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('keyword, semantic and hybrid searches show the real server ranking', async () => {
    const { page, expectQuiet } = await open('Book', 'Objects');
    // The sandbox embedder's texts are far apart: take the widest certainty.
    await page.getByRole('radio', { name: 'Semantic' }).check();
    await page.getByRole('combobox', { name: 'Certainty' }).selectOption('0.5');
    for (const [mode, text] of [['Keyword', 'robots'], ['Semantic', 'bread and soup'], ['Hybrid', 'rockets']] as const) {
      const request = await search(page, mode, text);
      const expected = await realIds(JSON.parse(request.body).query);
      expect([mode, expected.length > 0]).toEqual([mode, true]);
      await expect.poll(() => shownIds(page)).toEqual(expected);
    }
    // The semantic neighbours of "bread and soup" are the cooking books.
    await search(page, 'Semantic', 'bread and soup');
    const first = JSON.parse((await page.locator('.object-pre').first().textContent())!);
    expect(first.genre).toBe('cooking');
    expect(first._additional.distance).toBeGreaterThan(0);
    expectQuiet();
    await page.close();
  });

  test('searches on a collection with geo coordinates, phone numbers and a blob return the real server results', async () => {
    const venue = {
      class: 'Venue',
      vectorizer: 'text2vec-transformers',
      properties: [
        { name: 'name', dataType: ['text'] },
        { name: 'location', dataType: ['geoCoordinates'] },
        { name: 'phone', dataType: ['phoneNumber'] },
        { name: 'image', dataType: ['blob'] },
      ],
    };
    expect((await rest('POST', '/v1/schema', venue)).status).toBe(200);
    const venues = ['harbour office', 'harbour museum', 'city library'].map((name, i) => ({
      class: 'Venue',
      properties: { name, location: { latitude: 52.37 + i / 100, longitude: 4.9 }, phone: { input: `+31 20 555 000${i}` }, image: Buffer.from(name).toString('base64') },
    }));
    expect((await rest('POST', '/v1/batch/objects', { objects: venues })).json.filter((r: { result: { errors?: unknown } }) => r.result.errors)).toEqual([]);

    const { page, expectQuiet } = await open('Venue', 'Objects');
    for (const mode of ['Keyword', 'Hybrid']) {
      const request = await search(page, mode, 'harbour');
      const expected = await realIds(JSON.parse(request.body).query);
      expect([mode, expected.length > 1]).toEqual([mode, true]);
      await expect.poll(() => shownIds(page)).toEqual(expected);
      const first = JSON.parse((await page.locator('.object-pre').first().textContent())!);
      expect([first.location.longitude, first.phone.countryCode, first.phone.input]).toEqual([4.9, 31, expect.stringMatching(/^\+31 20 555/)]);
    }
    expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('edit saves the changed properties; delete removes the object', async () => {
    const { page, expectQuiet } = await open('Book', 'Objects');
    const card = page.locator('.object-card').first();
    const id = (await card.locator('.object-id').textContent())!;
    await card.getByRole('button', { name: '✎ Edit' }).click();
    await card.getByRole('textbox').fill('{"pages": 999, "title": "Edited"}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    const stored = (await rest('GET', `/v1/objects/Book/${id}`)).json;
    expect([stored.properties.pages, stored.properties.title, stored.properties.genre]).toEqual([999, 'Edited', expect.any(String)]);

    const target = page.locator('.object-card', { has: page.locator('.object-id', { hasText: id }) });
    await target.getByRole('button', { name: '✕ Delete' }).click();
    await target.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(async () => (await cardIds(page)).includes(id)).toBe(false);
    expect((await rest('GET', `/v1/objects/Book/${id}`)).status).toBe(404);
    expectQuiet();
    await page.close();
  });
});

describe('insert', () => {
  const editor = (page: Page) => page.getByRole('textbox', { name: 'JSON editor' });
  const tiles = (page: Page) => page.locator('.insert-result .summary-value').allTextContents();
  const submitted = (page: Page, label: string) => page.getByRole('button', { name: label, exact: true }).and(page.locator(':enabled')).waitFor();

  test('schema, object and batch modes create on the real server', async () => {
    const { page, expectQuiet } = await open('Book', 'Insert');
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Schema/Class' });
    await fillEditor(editor(page), '{"class": "Memo", "vectorizer": "text2vec-transformers", "properties": [{"name": "text", "dataType": ["text"]}]}');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await page.getByRole('tab', { name: 'Overview', selected: true }).waitFor();
    expect(await collections(page)).toEqual(['Book', 'Gadget', 'Memo']);

    await page.getByRole('button', { name: /^Memo/ }).click();
    await page.getByRole('tab', { name: 'Insert' }).click();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    await fillEditor(editor(page), '{"text": "one memo"}');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await submitted(page, 'Create');
    expect(await tiles(page)).toEqual(['1', '0', '0']);

    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
    await fillEditor(editor(page), '[{"text": "two"}, {"text": 3}, {"class": "Gadget", "properties": {"name": "Lamp", "price": 5}}]');
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await submitted(page, 'Insert');
    expect(await tiles(page)).toEqual(['2', '1', '1']);
    expect(await page.locator('.insert-errors').textContent()).toContain("invalid text property 'text' on class 'Memo'");
    const memos = (await rest('GET', '/v1/objects?class=Memo&limit=10')).json.objects.map((o: { properties: { text: string } }) => o.properties.text);
    expect(memos.sort()).toEqual(['one memo', 'two']);
    expectQuiet();
    await page.close();
  });

  test('a CSV that fits no collection creates one on the real server and its rows are inserted', async () => {
    const { page, expectQuiet } = await open('Book', 'Insert');
    await page.locator('.file-input input[type="file"]').setInputFiles({ name: 'garden-plants.csv', mimeType: 'text/csv', buffer: Buffer.from('Common Name,height\r\nRose,1.5\r\nTulip,0.4\r\n') });
    await expect.poll(() => page.locator('.import-notice').textContent()).toMatch(/^Created GardenPlants from garden-plants.csv/);
    const created = (await rest('GET', '/v1/schema/GardenPlants')).json;
    expect([created.vectorizer, created.properties.map((p: { name: string }) => p.name)]).toEqual(['text2vec-transformers', ['common_Name', 'height']]);
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await submitted(page, 'Insert');
    expect(await tiles(page)).toEqual(['2', '0', '0']);
    const rows = (await rest('GET', '/v1/objects?class=GardenPlants&limit=10')).json.objects.map((o: { properties: object }) => o.properties);
    expect(rows).toHaveLength(2);
    expectQuiet();
    await page.close();
  });
});

describe('imports', () => {
  const editor = (page: Page) => page.getByRole('textbox', { name: 'JSON editor' });

  test('a CSV with capitalised columns fits the collection whose names the server stored lower-cased; no collection is created', async () => {
    const { page, expectQuiet } = await open('Book', 'Insert');
    const since = proxy.lastSeq();
    const csv = 'Title,Summary,Genre,Pages\nNew book,About robots,robots,321\n';
    for (let round = 0; round < 2; round++) {
      await fillEditor(editor(page), '[]');
      await page.locator('.file-input input[type="file"]').setInputFiles({ name: 'books.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await expect.poll(() => editorText(editor(page))).not.toBe('[]');
    }
    expect(JSON.parse(await editorText(editor(page)))).toEqual([{ Title: 'New book', Summary: 'About robots', Genre: 'robots', Pages: 321 }]);
    expect(await page.locator('.import-notice').count()).toBe(0);
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await page.getByRole('button', { name: 'Insert', exact: true }).and(page.locator(':enabled')).waitFor();
    await page.locator('.insert-result .summary-value').first().waitFor();
    expect(await page.locator('.insert-result .summary-value').allTextContents()).toEqual(['1', '0', '0']);
    expect(proxy.requests(since).filter((r) => r.method === 'POST' && r.path === '/v1/schema')).toEqual([]);
    expect(await collections(page)).toEqual(['Book', 'Gadget']);
    const stored = (await rest('GET', '/v1/objects?class=Book&limit=100')).json.objects.map((o: { properties: { title: string } }) => o.properties);
    expect(stored.find((p: { title: string }) => p.title === 'New book')).toMatchObject({ title: 'New book', pages: 321, genre: 'robots' });
    expectQuiet();
    await page.close();
  });
});

describe('the GraphQL console', () => {
  test('a refused run shows the status with the real server\'s own message', async () => {
    const { page, expectQuiet } = await open('Book', 'GraphQL');
    await fillEditor(page.getByRole('textbox', { name: 'GraphQL Query' }), '');
    const since = proxy.lastSeq();
    await page.locator('.query-grid .run-query').click();
    await page.locator('.query-grid .run-query:enabled').waitFor();
    const sent = proxy.requests(since).find((r) => r.method === 'POST' && r.path === '/v1/graphql' && !r.body.includes('__schema'))!;
    const answer = await rest('POST', '/v1/graphql', JSON.parse(sent.body));
    expect(answer.status).toBe(422);
    const message = answer.json.error[0].message as string;
    expect(await page.locator('.query-grid .error-message').textContent()).toBe(`Weaviate returned 422 Unprocessable Entity: ${message}`);
    expectQuiet(/422/);
    await page.close();
  });

  test('runs the default query against the real server and shows its reply', async () => {
    const { page, expectQuiet } = await open('Book', 'GraphQL');
    const since = proxy.lastSeq();
    await page.locator('.query-grid .run-query').click();
    await page.locator('.query-grid .run-query:enabled').waitFor();
    // The console's own schema query (for completion) may come in between.
    const sent = proxy.requests(since).find((r) => r.method === 'POST' && r.path === '/v1/graphql' && !r.body.includes('__schema'))!;
    const answer = await rest('POST', '/v1/graphql', JSON.parse(sent.body));
    const shown = JSON.parse((await page.getByRole('region', { name: 'Query result' }).textContent())!);
    expect(shown.data.Get.Book).toHaveLength(5);
    expect(shown.data.Get.Book.map((b: { _additional: { id: string } }) => b._additional.id)).toEqual(answer.json.data.Get.Book.map((b: { _additional: { id: string } }) => b._additional.id));
    expectQuiet();
    await page.close();
  });
});
