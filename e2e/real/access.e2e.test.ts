// The workbench in Chromium against the real Weaviate server with role-based access control: each user
// connects with a key of their own in a browser context of their own, and sees the actions their roles
// do not allow disabled, with the reason.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connect, openWorkbench, scanAccessibility, setEndpoint, useCluster } from '../workbench.js';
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

/** A page of its own browser context (its own storage, and a clipboard it may read), connected with `key`. */
async function session(key: string): Promise<{ context: BrowserContext; page: Page; expectQuiet: (failed?: RegExp) => void }> {
  const context = await browser.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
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

/**
 * Waits until a control is disabled with `reason` as its tooltip (the user's roles were read), or enabled
 * without one, then checks both.
 */
async function settles(locator: ReturnType<Page['locator']>, disabled: boolean, reason: string | null): Promise<void> {
  const page = locator.page();
  const wanted = locator.and(page.locator(disabled ? ':disabled' : ':enabled'));
  await (reason === null ? wanted : wanted.and(page.locator(`[title="${reason}"]`))).waitFor();
  expect(await state(locator)).toEqual([disabled, reason]);
}

describe('what the connected user may do', () => {
  test('a read-only user sees Edit, Delete, Insert and the deletion of the collection disabled with the reason, and still browses and searches', async () => {
    const key = await createUser('reader', ['viewer']);
    const { context, page, expectQuiet } = await session(key);
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').nth(2).waitFor();
    expect(await page.locator('.object-card').count()).toBe(3);
    const card = page.locator('.object-card').first();
    await settles(card.getByRole('button', { name: '✎ Edit' }), true, 'Your role may read objects of Book but not change them (update_data).');
    expect(await state(card.getByRole('button', { name: '✕ Delete' }))).toEqual([true, 'Your role may read objects of Book but not delete them (delete_data).']);

    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('soup');
    await button(page, 'Search').click();
    await page.locator('.object-card').nth(1).waitFor({ state: 'detached' });
    await page.locator('.object-pre', { hasText: 'bread and soup' }).waitFor();
    expect(await page.locator('.object-pre').allTextContents()).toEqual([expect.stringContaining('bread and soup')]);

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

  test("a user who may read the tenants of a collection but not change them sees the tenant actions disabled with the reason", async () => {
    await root('POST', '/v1/schema', { class: 'Shelf', vectorizer: 'none', multiTenancyConfig: { enabled: true }, properties: [{ name: 'label', dataType: ['text'] }] });
    await root('POST', '/v1/schema/Shelf/tenants', [{ name: 'north' }, { name: 'south' }]);
    await root('POST', '/v1/authz/roles', {
      name: 'shelf-tenant-adder',
      permissions: [
        { action: 'read_collections', collections: { collection: '*' } },
        { action: 'read_tenants', tenants: { collection: 'Shelf' } },
        { action: 'create_tenants', tenants: { collection: 'Shelf' } },
      ],
    });
    const key = await createUser('shelver', ['shelf-tenant-adder']);
    const { context, page, expectQuiet } = await session(key);
    await page.getByRole('button', { name: /^Shelf/ }).click();
    await page.getByRole('tab', { name: 'Tenants' }).click();
    await page.getByRole('checkbox', { name: 'Select north' }).check();
    const actions = page.getByRole('group', { name: 'Actions on the selected tenants' });
    await settles(actions.getByRole('button', { name: 'Delete' }), true, 'Your role may not delete tenants of Shelf (delete_tenants).');
    expect(await state(actions.getByRole('button', { name: 'Deactivate' }))).toEqual([true, 'Your role may not change the tenants of Shelf (update_tenants).']);
    // Adding is allowed.
    await page.getByRole('textbox', { name: /^Add tenants/ }).fill('east');
    expect(await state(button(page, 'Add tenants'))).toEqual([false, null]);
    expectQuiet();
    await context.close();
  });

  test('the root user may do everything', async () => {
    const { context, page, expectQuiet } = await session(ROOT_KEY);
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').nth(2).waitFor();
    expect(await page.locator('.object-card').count()).toBe(3);
    // The user's roles are read after the connect (the Users and roles view is offered once they are): then nothing is disabled.
    await button(page, 'Users and roles').waitFor();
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
    await settles(card.getByRole('button', { name: '✕ Delete' }), true, 'Your role may read objects of Book but not delete them (delete_data).');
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
    await settles(edit, true, 'Your role may read objects of Book but not change them (update_data).');

    // Given back, it takes effect after the next request (a search), not before.
    await root('POST', '/v1/authz/roles/book-editor/add-permissions', { permissions: [permissions[2]] });
    expect(await state(edit)).toEqual([true, 'Your role may read objects of Book but not change them (update_data).']);
    await button(page, 'Search').click();
    await settles(page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }), false, null);
    expectQuiet(/403/);
    await context.close();
  });
});

describe('the Users and roles view', () => {
  /** The status of a user with a key, read with that key: 200 while it works. */
  const schemaStatus = async (key: string) => (await fetch(`${server.url}/v1/schema`, { headers: { Authorization: `Bearer ${key}` } })).status;

  test('is not offered to a user who may not read users or roles', async () => {
    await root('POST', '/v1/authz/roles', { name: 'book-reader', permissions: [{ action: 'read_collections', collections: { collection: '*' } }, { action: 'read_data', data: { collection: 'Book' } }] });
    const key = await createUser('looker', ['book-reader']);
    const { context, page } = await session(key);
    await page.getByRole('tab', { name: 'Objects' }).click();
    // The roles are read once the user may be told apart from an unrestricted one.
    await page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }).and(page.locator(':disabled')).waitFor();
    expect(await button(page, 'Users and roles').count()).toBe(0);
    await context.close();
  });

  test("an admin creates a role and a user, copies the user's key once and assigns the role; the user may do exactly what it allows; an edit of the role, a rotated key and a deletion take effect", async () => {
    const admin = await session(ROOT_KEY);
    const page = admin.page;
    await button(page, 'Users and roles').click();
    const users = page.getByRole('table', { name: 'Database users' });
    await users.getByRole('row', { name: 'User user-1' }).waitFor();

    // A role with a permissions editor: read every collection's definition, read and change the objects of Book.
    await button(page, 'New role').click();
    const editor = page.getByRole('form', { name: 'New role' });
    await editor.getByRole('textbox', { name: 'Role name' }).fill('book-writer');
    const rows = [
      ['collections', 'read_collections', { collection: '*' }],
      ['data', 'read_data', { collection: 'Book' }],
      ['data', 'update_data', { collection: 'Book' }],
    ] as const;
    for (const [i, [kind, action, fields]] of rows.entries()) {
      if (i > 0) await button(page, 'Add permission').click();
      const row = editor.getByRole('listitem', { name: `Permission ${i + 1}` });
      await row.getByRole('combobox', { name: `Kind of Permission ${i + 1}` }).selectOption(kind);
      await row.getByRole('combobox', { name: `Action of Permission ${i + 1}` }).selectOption(action);
      for (const [field, value] of Object.entries(fields)) await row.getByRole('textbox', { name: `${field} of Permission ${i + 1}` }).fill(value);
    }
    await button(page, 'Save role').click();
    const role = page.getByRole('article', { name: 'Role book-writer' });
    await role.waitFor();
    expect(await role.locator('dl').innerText()).toMatch(/^collections\s+read_collections collection \*\s+data\s+read_data collection Book, tenant \*, object \*\s+update_data collection Book, tenant \*, object \*$/);
    expect((await root('GET', '/v1/authz/roles/book-writer')).permissions).toHaveLength(3);

    // A user: its key is shown once, copied, and gone with the dialog.
    await page.getByRole('textbox', { name: 'New user name' }).fill('carol');
    await button(page, 'Create user').click();
    const dialog = page.getByRole('dialog', { name: 'Key of carol' });
    const shown = (await dialog.locator('.key-text').textContent())!;
    await dialog.getByRole('button', { name: 'Copy key' }).click();
    await dialog.getByRole('button', { name: 'Copied' }).waitFor();
    const key = await page.evaluate(() => navigator.clipboard.readText());
    expect([key, key.length > 20]).toEqual([shown, true]);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await page.content()).not.toContain(key);
    expect(await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }))).not.toContain(key);

    const carol = users.getByRole('row', { name: 'User carol' });
    await carol.getByRole('combobox', { name: 'Role to assign to carol' }).selectOption('book-writer');
    await carol.getByRole('button', { name: 'Assign the role to carol' }).click();
    await carol.getByRole('listitem').filter({ hasText: 'book-writer' }).waitFor();
    expect((await root('GET', '/v1/users/db/carol')).roles).toEqual(['book-writer']);

    // Carol's own session: she reads and changes the objects of Book, and nothing more.
    const other = await session(key);
    const theirs = other.page;
    await theirs.getByRole('tab', { name: 'Objects' }).click();
    const card = theirs.locator('.object-card').first();
    await settles(card.getByRole('button', { name: '✕ Delete' }), true, 'Your role may read objects of Book but not delete them (delete_data).');
    expect(await state(card.getByRole('button', { name: '✎ Edit' }))).toEqual([false, null]);
    const id = (await card.locator('.object-id').textContent())!;
    await card.getByRole('button', { name: '✎ Edit' }).click();
    await card.getByRole('textbox').fill('{"title": "changed by carol"}');
    await button(theirs, '✓ Save').click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    expect((await root('GET', `/v1/objects/Book/${id}`)).properties.title).toBe('changed by carol');
    await theirs.getByRole('tab', { name: 'Insert' }).click();
    await theirs.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    expect(await state(button(theirs, 'Create'))).toEqual([true, 'Your role may read objects of Book but not add objects to it (create_data).']);
    expect(await button(theirs, 'Users and roles').count()).toBe(0);
    await theirs.getByRole('tab', { name: 'Objects' }).click();

    // The admin takes the change of objects out of the role: it shows in Carol's session after her next request.
    await role.getByRole('button', { name: 'Edit the role book-writer' }).click();
    const edit = page.getByRole('form', { name: 'Edit the role book-writer' });
    // The view with a user's actions and the role editor open holds no serious accessibility fault.
    expect((await scanAccessibility(page, '#panel-users')).blocking).toEqual([]);
    await edit.getByRole('button', { name: 'Remove Permission 3' }).click();
    await button(page, 'Save role').click();
    await edit.waitFor({ state: 'detached' });
    expect((await root('GET', '/v1/authz/roles/book-writer')).permissions.map((p: { action: string }) => p.action).sort()).toEqual(['read_collections', 'read_data']);
    await button(theirs, 'Search').click();
    await settles(theirs.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }), true, 'Your role may read objects of Book but not change them (update_data).');

    // A rotated key: the old one stops working, the one shown works.
    await carol.getByRole('button', { name: 'Rotate key of carol' }).click();
    await page.getByRole('alertdialog', { name: 'Confirm the change' }).getByRole('button', { name: 'Confirm' }).click();
    const rotated = (await page.getByRole('dialog', { name: 'Key of carol' }).locator('.key-text').textContent())!;
    expect(rotated).not.toBe(key);
    expect([await schemaStatus(key), await schemaStatus(rotated)]).toEqual([401, 200]);
    await button(page, 'Close').click();

    // Deactivated, the key is refused; activated, the user is active again; deleted, the user is gone. Each destructive change asks first.
    await carol.getByRole('button', { name: 'Deactivate carol' }).click();
    await page.getByRole('alertdialog', { name: 'Confirm the change' }).getByRole('button', { name: 'Confirm' }).click();
    await carol.getByRole('button', { name: 'Activate carol' }).waitFor();
    expect([(await root('GET', '/v1/users/db/carol')).active, await schemaStatus(rotated)]).toEqual([false, 401]);
    await carol.getByRole('button', { name: 'Activate carol' }).click();
    await carol.getByRole('button', { name: 'Deactivate carol' }).waitFor();
    expect((await root('GET', '/v1/users/db/carol')).active).toBe(true);
    await carol.getByRole('button', { name: 'Revoke book-writer from carol' }).click();
    await page.getByRole('alertdialog', { name: 'Confirm the change' }).getByRole('button', { name: 'Cancel' }).click();
    expect((await root('GET', '/v1/users/db/carol')).roles).toEqual(['book-writer']);
    await carol.getByRole('button', { name: 'Revoke book-writer from carol' }).click();
    await page.getByRole('alertdialog', { name: 'Confirm the change' }).getByRole('button', { name: 'Confirm' }).click();
    await carol.getByRole('listitem').filter({ hasText: 'book-writer' }).waitFor({ state: 'detached' });
    expect((await root('GET', '/v1/users/db/carol')).roles).toEqual([]);
    await carol.getByRole('button', { name: 'Delete carol' }).click();
    await page.getByRole('alertdialog', { name: 'Confirm the change' }).getByRole('button', { name: 'Confirm' }).click();
    await carol.waitFor({ state: 'detached' });
    expect(await schemaStatus(rotated)).toBe(401);
    expect((await root('GET', '/v1/authz/roles/book-writer')).name).toBe('book-writer');

    admin.expectQuiet();
    await other.context.close();
    await admin.context.close();
  });
});
