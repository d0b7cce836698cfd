// Changing a collection from the Schema view against the real server: a property added (with its range
// index) and then filled by an edit of an object; settings the server lets change saved after their
// preview; an immutable one refused with the server's message; a missing index built on stored objects.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, openWorkbench } from '../workbench.js';
import { startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let server: WeaviateServer;

async function send(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
  const reply = await fetch(`${server.url}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const text = await reply.text();
  return { status: reply.status, json: text === '' ? undefined : JSON.parse(text) };
}

const ID = '00000000-0000-4000-8000-000000000001';

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  // Building an index on stored objects is off unless the server is told otherwise.
  server = await startRealServer(cleanup, { settings: { RUNTIME_REINDEX_ENABLED: 'true' } });
  browser = cleanup.add(await launchBrowser());
  expect((await send('POST', '/v1/schema', { class: 'Books', vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }] })).status).toBe(200);
  await send('POST', '/v1/objects', { class: 'Books', id: ID, properties: { title: 'robots of dawn' }, vector: [1, 0, 0] });
});
afterAll(() => cleanup.run());

async function openSchema(): Promise<Awaited<ReturnType<typeof openWorkbench>>> {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, server.url);
  await opened.page.getByRole('button', { name: /^Books/ }).click();
  await opened.page.getByRole('heading', { name: 'Add a property' }).waitFor();
  return opened;
}

const settingsBox = (page: Page) => page.getByRole('textbox', { name: 'Collection settings (JSON)' });

/** Edits the settings text as JSON. */
async function editSettings(page: Page, change: (settings: any) => void): Promise<void> {
  const settings = JSON.parse(await settingsBox(page).inputValue());
  change(settings);
  await settingsBox(page).fill(JSON.stringify(settings, null, 2));
}

test('a property is added with its range index, then filled by an edit of an object', async () => {
  const { page, expectQuiet } = await openSchema();
  await page.getByRole('textbox', { name: 'Property name' }).fill('year');
  await page.getByRole('combobox', { name: 'Data type' }).selectOption('int');
  expect(await page.getByRole('combobox', { name: 'Tokenization' }).count()).toBe(0);
  await page.getByRole('checkbox', { name: 'Range index' }).check();
  await page.getByRole('button', { name: 'Add property' }).click();
  await expect.poll(() => page.locator('.change-notice').first().textContent()).toBe('Added the property year.');
  const { json: books } = await send('GET', '/v1/schema/Books');
  expect(books.properties.find((p: { name: string }) => p.name === 'year')).toMatchObject({ dataType: ['int'], indexFilterable: true, indexRangeFilters: true });
  // The property table shows it without a reload.
  await page.getByRole('table', { name: 'Properties of Books' }).getByText('year', { exact: true }).waitFor();

  await page.getByRole('tab', { name: 'Objects' }).click();
  const card = page.locator('.object-card').first();
  await card.getByRole('button', { name: '✎ Edit' }).click();
  await card.getByRole('textbox').fill('{"title": "robots of dawn", "year": 1983}');
  await card.getByRole('button', { name: '✓ Save' }).click();
  await card.getByRole('button', { name: '✎ Edit' }).waitFor();
  expect((await send('GET', `/v1/objects/Books/${ID}`)).json.properties).toEqual({ title: 'robots of dawn', year: 1983 });
  const found = await send('POST', '/v1/graphql', { query: '{ Get { Books(where: {path: ["year"], operator: GreaterThan, valueInt: 1980}) { title } } }' });
  expect(found.json.data.Get.Books).toEqual([{ title: 'robots of dawn' }]);
  expectQuiet();
  await page.close();
});

test('mutable settings are previewed and saved; an immutable one is refused with the server\'s message', async () => {
  const { page, expectQuiet } = await openSchema();
  expect(await page.locator('.settings-preview-empty').textContent()).toBe('No change yet.');
  await editSettings(page, (s) => {
    s.description = 'Books we keep';
    s.invertedIndexConfig.bm25.b = 0.5;
    s.invertedIndexConfig.stopwords.additions = ['robots'];
    s.vectorIndexConfig.ef = 200;
  });
  const preview = page.getByRole('table', { name: 'Changes to send' });
  expect((await preview.locator('tbody tr').allTextContents())).toEqual([
    'description(none)"Books we keep"',
    'invertedIndexConfig.bm25.b0.750.5',
    'invertedIndexConfig.stopwords.additionsnull["robots"]',
    'vectorIndexConfig.ef-1200',
  ]);
  await page.getByRole('button', { name: 'Save settings' }).click();
  await expect.poll(() => page.locator('.change-notice').textContent()).toBe('Saved the settings of Books.');
  const { json: books } = await send('GET', '/v1/schema/Books');
  expect([books.description, books.invertedIndexConfig.bm25.b, books.invertedIndexConfig.stopwords.additions, books.vectorIndexConfig.ef]).toEqual(['Books we keep', 0.5, ['robots'], 200]);
  expect(await page.locator('.settings-preview-empty').textContent()).toBe('No change yet.');

  await editSettings(page, (s) => (s.vectorIndexConfig.distance = 'dot'));
  await page.getByRole('button', { name: 'Save settings' }).click();
  const refusal = page.locator('.settings-error');
  await refusal.waitFor();
  // The same definition sent directly: the workbench shows the server's own message.
  const direct = await send('PUT', '/v1/schema/Books', { ...books, vectorIndexConfig: { ...books.vectorIndexConfig, distance: 'dot' } });
  expect(direct.status).toBe(422);
  const message: string = direct.json.error[0].message;
  expect(message).toContain('distance is immutable');
  expect(await refusal.textContent()).toContain(message);
  expect((await send('GET', '/v1/schema/Books')).json.vectorIndexConfig.distance).toBe('cosine');
  expectQuiet(/\/v1\/schema\/Books/);
  await page.close();
});

test('a missing range index is built on the stored objects and followed until it is ready', async () => {
  expect((await send('POST', '/v1/schema/Books/properties', { name: 'pages', dataType: ['int'] })).status).toBe(200);
  await send('POST', '/v1/batch/objects', { objects: [120, 340, 560].map((pages, i) => ({ class: 'Books', properties: { title: `book ${i}`, pages }, vector: [i, 1, 0] })) });
  const { page, expectQuiet } = await openSchema();
  await page.getByRole('button', { name: 'Show indexes' }).click();
  const row = page.getByRole('table', { name: 'Indexes of Books' }).locator('tbody tr', { has: page.locator('th', { hasText: /^pages$/ }) });
  await expect.poll(() => row.locator('td').first().textContent()).toBe('filterable: ready');
  await row.getByRole('button', { name: 'Build rangeFilters index of pages' }).click();
  await expect.poll(() => row.locator('td').first().textContent(), { timeout: 30_000 }).toBe('filterable: ready, rangeFilters: ready');
  expect(await row.getByRole('button').count()).toBe(0);
  const { json: books } = await send('GET', '/v1/schema/Books');
  expect(books.properties.find((p: { name: string }) => p.name === 'pages').indexRangeFilters).toBe(true);
  expectQuiet();
  await page.close();
});
