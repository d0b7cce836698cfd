// The Aliases view against the real server: an alias created for a collection, shown in the rail and
// found by the rail's search, used in a GraphQL search, then pointed to a rebuilt copy of the collection,
// which the same search then reaches; a refused alias shows the server's message; a deletion asks first.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, fillEditor, openWorkbench, railNames, scanAccessibility } from '../workbench.js';
import { sendJson, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let server: WeaviateServer;

const send = (method: string, path: string, body?: unknown) => sendJson(server.url, method, path, body);

/** A collection of books; the rebuilt copy holds other titles. */
async function books(name: string, titles: string[]): Promise<void> {
  await send('POST', '/v1/schema', { class: name, vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }] });
  await send('POST', '/v1/batch/objects', { objects: titles.map((title, i) => ({ class: name, properties: { title }, vector: [i, 1, 0] })) });
}

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  server = await startRealServer(cleanup);
  browser = cleanup.add(await launchBrowser());
  await books('Books', ['robots of dawn', 'gardens of stone']);
  await books('BooksRebuilt', ['robots rebuilt', 'gardens rebuilt', 'rivers rebuilt']);
});
afterAll(() => cleanup.run());

const rows = async (page: Page) =>
  (await page.getByRole('table', { name: 'Aliases' }).locator('tbody tr').allTextContents()).map((t) => t.replace(/(Repoint|Delete)/g, '').trim());
const aliasLine = (page: Page, collection: string) => page.locator('.class-item', { hasText: collection }).filter({ has: page.locator('.class-item-name', { hasText: new RegExp(`^${collection}$`) }) }).locator('.class-item-aliases');

/** Runs a bm25 search through the alias in the GraphQL console and gives the titles found. */
async function searchThroughAlias(page: Page): Promise<string[]> {
  await page.getByRole('tab', { name: 'GraphQL' }).click();
  await fillEditor(page.getByRole('textbox', { name: 'GraphQL Query' }), '{ Get { Library(bm25: {query: "robots"}) { title } } }');
  await page.locator('.query-grid .panel-title .run-query').click();
  const result = page.getByRole('region', { name: 'Query result' });
  await expect.poll(async () => (await result.textContent()) ?? '').toContain('Library');
  const text = (await result.textContent()) ?? '';
  return [...text.matchAll(/"title": "([^"]+)"/g)].map((m) => m[1]!);
}

test('an alias is created, searched through, found by the rail and repointed to a rebuilt copy; a refusal shows the server\'s message', async () => {
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  await connectLocal(page, server.url);
  await page.getByRole('button', { name: 'Aliases', exact: true }).click();
  await page.getByRole('table', { name: 'Aliases' }).getByText('No aliases yet.').waitFor();

  await page.getByRole('textbox', { name: 'Alias' }).fill('Library');
  await page.getByRole('combobox', { name: 'Collection of the new alias' }).selectOption('Books');
  await page.getByRole('button', { name: 'Create alias' }).click();
  await expect.poll(() => rows(page)).toEqual(['LibraryBooks']);
  expect((await scanAccessibility(page)).blocking).toEqual([]);
  expect(await send('GET', '/v1/aliases')).toEqual({ aliases: [{ alias: 'Library', class: 'Books' }] });
  await expect.poll(() => aliasLine(page, 'Books').textContent()).toBe(' · alias Library');

  // The alias typed into the rail's search finds its collection.
  await page.getByRole('searchbox', { name: 'Search collections' }).fill('libr');
  await expect.poll(() => railNames(page)).toEqual(['Books']);
  await page.getByRole('searchbox', { name: 'Search collections' }).fill('');

  expect(await searchThroughAlias(page)).toEqual(['robots of dawn']);

  // A name the server refuses for an alias (a collection's): its message is shown.
  await page.getByRole('button', { name: 'Aliases', exact: true }).click();
  await page.getByRole('textbox', { name: 'Alias' }).fill('BooksRebuilt');
  await page.getByRole('combobox', { name: 'Collection of the new alias' }).selectOption('Books');
  await page.getByRole('button', { name: 'Create alias' }).click();
  await expect.poll(() => page.locator('.alias-action-error').textContent()).toContain('class BooksRebuilt already exists');

  await page.getByRole('button', { name: 'Repoint Library' }).click();
  await page.getByRole('combobox', { name: 'New collection of Library' }).selectOption('BooksRebuilt');
  await page.getByRole('table', { name: 'Aliases' }).getByRole('button', { name: 'Save' }).click();
  await expect.poll(() => rows(page)).toEqual(['LibraryBooksRebuilt']);
  await expect.poll(() => aliasLine(page, 'BooksRebuilt').textContent()).toBe(' · alias Library');
  expect(await aliasLine(page, 'Books').count()).toBe(0);
  expect(await searchThroughAlias(page)).toEqual(['robots rebuilt']);

  await page.getByRole('button', { name: 'Aliases', exact: true }).click();
  await page.getByRole('button', { name: 'Delete Library' }).click();
  const dialog = page.getByRole('alertdialog');
  expect(await dialog.locator('#alias-delete-text').textContent()).toContain('Delete the alias Library of BooksRebuilt?');
  await dialog.getByRole('button', { name: 'Delete alias' }).click();
  await page.getByRole('table', { name: 'Aliases' }).getByText('No aliases yet.').waitFor();
  expect(await send('GET', '/v1/aliases')).toEqual({ aliases: [] });
  expectQuiet(/\/v1\/aliases/);
  await page.close();
});
