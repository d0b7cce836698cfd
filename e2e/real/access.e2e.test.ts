// The workbench in Chromium against the real Weaviate server with role-based access control: each user
// connects with a key of their own in a browser context of their own, and sees the actions their roles
// do not allow disabled, with the reason.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connect, openWorkbench, setEndpoint, useCluster } from '../workbench.js';
import { startRealServer, type WeaviateServer } from './servers.js';

const ROOT_KEY = 'access-root-key';
const BOOK = {
  class: 'Book',
  vectorizer: 'none',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'genre', dataType: ['text'], tokenization: 'field' },
  ],
};
const books = ['robots in the factory', 'bread and soup', 'rockets and planets'].map((title, i) => ({ class: 'Book', properties: { title, genre: ['tech', 'food', 'space'][i] } }));

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let server: WeaviateServer;

/** A request of the root user; fails unless the server answers with a status below 300. */
async function root(method: string, path: string, body?: unknown): Promise<any> {
  const reply = await fetch(`${server.url}${path}`, {
    method,
    headers: { Authorization: `Bearer ${ROOT_KEY}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  if (reply.status >= 300) throw new Error(`${method} ${path} answered ${reply.status}: ${text}`);
  return text ? JSON.parse(text) : undefined;
}

/** A database user with the given roles; gives its key. */
async function createUser(name: string, roles: string[]): Promise<string> {
  const { apikey } = await root('POST', `/v1/users/db/${name}`, {});
  if (roles.length > 0) await root('POST', `/v1/authz/users/${name}/assign`, { roles, userType: 'db' });
  return apikey;
}

/** A page of its own browser context (its own storage), connected with `key`. */
async function session(key: string): Promise<{ context: BrowserContext; page: Page; expectQuiet: (failed?: RegExp) => void }> {
  const context = await browser.browser.newContext();
  const opened = await openWorkbench(context, ui.url);
  await setEndpoint(opened.page, server.url);
  await useCluster(opened.page, key);
  await connect(opened.page);
  await opened.page.getByRole('button', { name: /^Book/ }).click();
  return { context, ...opened };
}

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  server = await startRealServer(cleanup, { apiKeys: [ROOT_KEY], accessControl: true });
  browser = cleanup.add(await launchBrowser());
  await root('POST', '/v1/schema', BOOK);
  const results = await root('POST', '/v1/batch/objects', { objects: books });
  expect(results.filter((r: { result: { errors?: unknown } }) => r.result.errors)).toEqual([]);
});
afterAll(() => cleanup.run());

const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
/** Whether a control is disabled, and its tooltip (null for none: an emptied title shows none either). */
const state = async (locator: ReturnType<Page['locator']>) => [await locator.isDisabled(), (await locator.getAttribute('title')) || null];

describe('what the connected user may do', () => {
  test('a read-only user sees Edit, Delete, Insert and the deletion of the collection disabled with the reason, and still browses and searches', async () => {
    const key = await createUser('reader', ['viewer']);
    const { context, page, expectQuiet } = await session(key);
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => page.locator('.object-card').count()).toBe(3);
    const card = page.locator('.object-card').first();
    await expect.poll(() => state(card.getByRole('button', { name: '✎ Edit' }))).toEqual([true, 'Your role may read objects of Book but not change them (update_data).']);
    expect(await state(card.getByRole('button', { name: '✕ Delete' }))).toEqual([true, 'Your role may read objects of Book but not delete them (delete_data).']);

    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('soup');
    await button(page, 'Search').click();
    await expect.poll(() => page.locator('.object-card').count()).toBe(1);
    await expect.poll(() => page.locator('.object-pre').first().textContent()).toContain('bread and soup');

    await page.getByRole('tab', { name: 'Insert' }).click();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    expect(await state(button(page, 'Create'))).toEqual([true, 'Your role may read objects of Book but not add objects to it (create_data).']);
    expect(await page.getByRole('textbox', { name: 'Import from URL' }).isDisabled()).toBe(true);
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Schema/Class' });
    expect(await state(button(page, 'Create'))).toEqual([true, 'Your role may not create collections (create_collections).']);

    await page.getByRole('tab', { name: 'Schema' }).click();
    expect(await state(button(page, '🗑 Delete Collection'))).toEqual([true, 'Your role may not delete the collection Book (delete_collections).']);
    expectQuiet();
    await context.close();
  });

  test('the root user may do everything', async () => {
    const { context, page, expectQuiet } = await session(ROOT_KEY);
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => page.locator('.object-card').count()).toBe(3);
    // The user's roles are read after the connect: wait until they are, then nothing is disabled.
    await expect.poll(() => page.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/v1/users/own-info')))).toBe(true);
    expect(await state(page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }))).toEqual([false, null]);
    await page.getByRole('tab', { name: 'Schema' }).click();
    expect(await state(button(page, '🗑 Delete Collection'))).toEqual([false, null]);
    expectQuiet();
    await context.close();
  });

  test("a permission removed from a role takes effect in the other session after its next request; the refusal names what is missing", async () => {
    const permissions = [
      { action: 'read_collections', collections: { collection: '*' } },
      { action: 'read_data', data: { collection: 'Book' } },
      { action: 'update_data', data: { collection: 'Book' } },
    ];
    await root('POST', '/v1/authz/roles', { name: 'book-editor', permissions });
    const key = await createUser('editor', ['book-editor']);
    const { context, page, expectQuiet } = await session(key);
    await page.getByRole('tab', { name: 'Objects' }).click();
    const card = page.locator('.object-card').first();
    const edit = card.getByRole('button', { name: '✎ Edit' });
    await expect.poll(() => state(card.getByRole('button', { name: '✕ Delete' }))).toEqual([true, 'Your role may read objects of Book but not delete them (delete_data).']);
    expect(await state(edit)).toEqual([false, null]);

    // The editor opened while the role still allowed it; the save is refused, and says why.
    await edit.click();
    await root('POST', '/v1/authz/roles/book-editor/remove-permissions', { permissions: [permissions[2]] });
    await card.getByRole('textbox').fill('{"title": "changed"}');
    await button(page, '✓ Save').click();
    const id = (await card.locator('.object-id').textContent())!;
    const refusal = card.getByRole('alert');
    await refusal.waitFor();
    expect(await refusal.textContent()).toMatch(/^Weaviate returned 403 Forbidden: .*insufficient permissions to update_data .*\. Missing permission: update_data \(Collection: Book, Object: [0-9a-f-]{36}\)\.$/);
    expect(await refusal.textContent()).toContain(`Object: ${id})`);
    await button(page, 'Cancel').click();
    await expect.poll(() => state(edit)).toEqual([true, 'Your role may read objects of Book but not change them (update_data).']);

    // Given back, it takes effect after the next request (a search), not before.
    await root('POST', '/v1/authz/roles/book-editor/add-permissions', { permissions: [permissions[2]] });
    expect(await state(edit)).toEqual([true, 'Your role may read objects of Book but not change them (update_data).']);
    await button(page, 'Search').click();
    await expect.poll(() => state(page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }))).toEqual([false, null]);
    expectQuiet(/403/);
    await context.close();
  });
});
