// Today's collections against the sandbox: the server's version and the object counts after connect,
// a collection with two named vectors, and a multi-tenant collection whose every object request carries
// the chosen tenant (read from the sandbox's request log); the counts and the export of multi-tenant
// collections with inactive tenants and with many tenants.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { loadDemoCollection } from '../scripts/weaviate-server.js';
import { CROWD, VAULT, expectNothingToExport, expectTenantCounts, expectTenantExports, railCount, railItem } from './multi_tenant.js';
import { connectLocal, editorText, fillEditor, insertView, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
const emptyState = (page: Page) => page.locator('.json-list .empty-state').textContent();

async function openView(collection: string, tab: string) {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: tab }).click();
  return opened;
}

/** The requests since `since` that are not the sandbox's own hooks, as "METHOD path?query". */
async function sent(since: number, method?: string) {
  return (await sandboxRequests(sandbox, since)).filter((r) => !method || r.method === method);
}

describe('after connect', () => {
  test('the version shows beside the status with the modules in its tooltip; the counts come in one request', async () => {
    const since = await lastRequestSeq(sandbox);
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    const version = page.locator('.server-version');
    await expect.poll(() => version.textContent()).toBe('v1.39.3');
    expect(await version.getAttribute('title')).toBe('Modules: text2vec-openai, text2vec-transformers');

    await expect.poll(() => railCount(page, 'Article').textContent()).toBe('160 objects');
    expect(await railCount(page, 'Product').textContent()).toBe('120 objects');
    expect(await railCount(page, 'Recipe').textContent()).toBe('24 objects');
    // The multi-tenant collection counts its active tenants and says that the inactive one is not counted.
    expect(await railCount(page, 'Ticket').textContent()).toBe('20 objects · 1 inactive tenant not counted');

    const graphql = (await sent(since, 'POST')).filter((r) => r.path === '/v1/graphql');
    expect(graphql).toHaveLength(1);
    expect(JSON.parse(graphql[0]!.body).query).toBe(
      '{ Aggregate { c0: Article { meta { count } } c1: Movie { meta { count } } c2: Product { meta { count } } ' +
        'c3: Recipe { meta { count } } c4: Ticket(tenant: "acme") { meta { count } } c5: Ticket(tenant: "globex") { meta { count } } } }',
    );
    expectQuiet();
    await page.close();
  });

  test('a failed count leaves the count blank and shows no error line', async () => {
    await fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method: 'POST', path: '/v1/graphql', status: 500 }) });
    const since = await lastRequestSeq(sandbox);
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await expect.poll(async () => (await sent(since, 'POST')).some((r) => r.path === '/v1/graphql')).toBe(true);
    await expect.poll(() => page.locator('.server-version').textContent()).toBe('v1.39.3');
    expect(await page.locator('.class-item-count').count()).toBe(0);
    expect(await page.getByRole('alert').count()).toBe(0);
    expectQuiet(/500/);
    await page.close();
  });
});

describe('named vectors', () => {
  test('the Overview, Schema and Index views show each vector', async () => {
    const { page, expectQuiet } = await openView('Recipe', 'Schema');
    const card = page.locator('.overview-card', { has: page.getByRole('heading', { name: 'Recipe' }) });
    const lines = ['title_vector: text2vec-transformers, hnsw, cosine, no quantizer', 'instructions_vector: text2vec-transformers, hnsw, cosine, no quantizer'];
    expect((await page.locator('.vector-summary').allTextContents()).sort()).toEqual([...lines].sort());
    await page.getByRole('tab', { name: 'Index' }).click();
    const vectorCards = page.getByRole('region', { name: /^Named vector \w+$/ });
    await expect.poll(() => vectorCards.count()).toBe(2);
    expect(await page.getByRole('heading', { name: 'Named vector title_vector' }).count()).toBe(1);
    await page.getByRole('tab', { name: 'Overview' }).click();
    expect((await card.locator('.vector-chip').allTextContents()).sort()).toEqual([...lines].sort());
    expectQuiet();
    await page.close();
  });

  test('semantic search on each target vector sends targetVectors and shows the results', async () => {
    const { page, expectQuiet } = await openView('Recipe', 'Objects');
    await page.locator('.object-card').first().waitFor();
    await page.getByRole('radio', { name: 'Semantic' }).check();
    const target = page.getByRole('combobox', { name: 'Target vector' });
    // In the order of the schema, which the server gives in name order.
    expect(await target.locator('option').allTextContents()).toEqual(['instructions_vector', 'title_vector']);
    await page.getByRole('textbox', { name: 'Search query' }).fill('soup');
    await page.getByRole('combobox', { name: 'Certainty' }).selectOption('0.5');
    for (const vector of ['title_vector', 'instructions_vector']) {
      await target.selectOption(vector);
      const since = await lastRequestSeq(sandbox);
      await page.getByRole('button', { name: 'Search', exact: true }).click();
      await expect.poll(async () => (await sent(since, 'POST')).length).toBe(1);
      const [request] = await sent(since, 'POST');
      expect(JSON.parse(request!.body).query).toContain(`Recipe(nearText: {concepts: ["soup"], certainty: 0.5, targetVectors: ["${vector}"]}, limit: 10) {`);
      await expect.poll(async () => (await cardIds(page)).length).toBeGreaterThan(0);
    }
    expectQuiet();
    await page.close();
  });
});

describe('a multi-tenant collection', () => {
  const chooser = (page: Page) => page.getByRole('combobox', { name: 'Tenant' });

  test('lists nothing until a tenant is chosen; inactive tenants are shown but cannot be chosen', async () => {
    const since = await lastRequestSeq(sandbox);
    const { page, expectQuiet } = await openView('Ticket', 'Objects');
    await expect.poll(() => chooser(page).locator('option').allTextContents()).toEqual(['Choose a tenant', 'acme', 'globex', 'initech (cold)']);
    expect(await chooser(page).getByRole('option', { name: 'initech (cold)' }).isDisabled()).toBe(true);
    expect(await page.locator('.tenant-note').textContent()).toBe('Inactive tenants are listed but cannot be chosen until they are activated.');
    expect(await emptyState(page)).toBe('This collection is multi-tenant: choose a tenant to list, search and change its objects.');
    expect((await sent(since)).filter((r) => r.path === '/v1/objects')).toEqual([]);
    expect(await page.getByRole('alert').count()).toBe(0);

    await chooser(page).selectOption('globex');
    await expect.poll(async () => (await cardIds(page)).length).toBe(8);
    const listings = (await sent(since)).filter((r) => r.path === '/v1/objects').map((r) => r.query);
    expect(listings).toEqual(['class=Ticket&limit=10&tenant=globex']);
    expectQuiet();
    await page.close();
  });

  test('searches, edits, deletes and inserts in the chosen tenant only', async () => {
    const { page, expectQuiet } = await openView('Ticket', 'Objects');
    await expect.poll(() => chooser(page).locator('option').allTextContents()).toContain('acme');
    await chooser(page).selectOption('acme');
    await expect.poll(async () => (await cardIds(page)).length).toBe(10);

    let since = await lastRequestSeq(sandbox);
    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('acme');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(async () => (await sent(since, 'POST')).length).toBe(1);
    expect(JSON.parse((await sent(since, 'POST'))[0]!.body).query).toContain('Ticket(tenant: "acme", bm25: {query: "acme"}, limit: 10) {');
    await expect.poll(async () => (await cardIds(page)).length).toBe(10);

    // Search results carry no object ids to change; the listing's cards do.
    await page.getByRole('radio', { name: 'Browse' }).check();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(async () => (await cardIds(page))[0]).toMatch(/^[0-9a-f]{8}-/);
    const card = page.locator('.object-card').first();
    const id = (await card.locator('.object-id').textContent())!;
    since = await lastRequestSeq(sandbox);
    await card.getByRole('button', { name: '✎ Edit' }).click();
    expect(JSON.parse(await editorText(card.getByRole('textbox')))).toHaveProperty('subject');
    await fillEditor(card.getByRole('textbox'), '{"priority": 9}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    expect((await sent(since, 'PATCH')).map((r) => [r.path, r.query, r.body])).toEqual([
      [`/v1/objects/Ticket/${id}`, 'tenant=acme', '{"properties":{"priority":9},"tenant":"acme"}'],
    ]);
    const stored = await (await fetch(`${sandbox.url}/v1/objects/Ticket/${id}?tenant=acme`)).json();
    expect(stored.properties.priority).toBe(9);

    await card.getByRole('button', { name: '✕ Delete' }).click();
    await card.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(async () => (await cardIds(page)).includes(id)).toBe(false);
    expect((await sent(since, 'DELETE')).map((r) => [r.path, r.query])).toEqual([[`/v1/objects/Ticket/${id}`, 'tenant=acme']]);
    expect((await fetch(`${sandbox.url}/v1/objects/Ticket/${id}?tenant=acme`)).status).toBe(404);
    // The other tenant was not touched.
    expect((await (await fetch(`${sandbox.url}/v1/objects?class=Ticket&tenant=globex&limit=100`)).json()).objects).toHaveLength(8);

    // The Insert view keeps the tenant: a single object and a batch go to it.
    await page.getByRole('tab', { name: 'Insert' }).click();
    expect(await chooser(page).inputValue()).toBe('acme');
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    since = await lastRequestSeq(sandbox);
    await fillEditor(insertView.editor(page), '{"subject": "inserted in acme", "priority": 1}');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await expect.poll(async () => (await sent(since, 'POST')).length).toBe(1);
    expect(JSON.parse((await sent(since, 'POST'))[0]!.body)).toEqual({ class: 'Ticket', properties: { subject: 'inserted in acme', priority: 1 }, tenant: 'acme' });

    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
    since = await lastRequestSeq(sandbox);
    await fillEditor(insertView.editor(page), '[{"subject": "batch one"}, {"class": "Ticket", "tenant": "globex", "properties": {"subject": "batch two"}}]');
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await expect.poll(() => insertView.tiles(page)).toEqual(['2', '0', '0']);
    expect(JSON.parse((await sent(since, 'POST'))[0]!.body).objects.map((o: { tenant: string }) => o.tenant)).toEqual(['acme', 'globex']);
    const acme = (await (await fetch(`${sandbox.url}/v1/objects?class=Ticket&tenant=acme&limit=100`)).json()).objects;
    expect(acme.map((o: { properties: { subject: string } }) => o.properties.subject)).toEqual(expect.arrayContaining(['inserted in acme', 'batch one']));
    expect(acme).toHaveLength(13);
    expectQuiet();
    await page.close();
  });

  test('the GraphQL console\'s starting query reads the chosen tenant', async () => {
    const { page, expectQuiet } = await openView('Ticket', 'GraphQL');
    const editor = page.getByRole('textbox', { name: 'GraphQL Query' });
    await expect.poll(() => editorText(editor)).toContain('    Ticket(limit: 5) {');
    await expect.poll(() => chooser(page).locator('option').allTextContents()).toContain('globex');
    await chooser(page).selectOption('globex');
    await expect.poll(() => editorText(editor)).toContain('    Ticket(tenant: "globex", limit: 5) {');
    await page.getByRole('button', { name: 'Run query' }).click();
    await expect.poll(async () => JSON.parse((await page.getByRole('region', { name: 'Query result' }).textContent()) || 'null')?.data?.Get?.Ticket?.length).toBe(5);
    expectQuiet();
    await page.close();
  });
});

describe('multi-tenant collections with inactive tenants and with many tenants', () => {
  beforeEach(async () => {
    for (const collection of [VAULT, CROWD]) await loadDemoCollection(sandbox.url, collection);
  });

  const queries = async (since: number) => (await sent(since, 'POST')).filter((r) => r.path === '/v1/graphql').map((r) => JSON.parse(r.body) as { query: string });

  test('each count says what it leaves out; a collection of many tenants is counted when opened', async () => {
    const since = await lastRequestSeq(sandbox);
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await expectTenantCounts(page, queries, () => lastRequestSeq(sandbox), since);
    expectQuiet();
    await page.close();
  });

  test('the export of every active tenant, of the chosen tenant, and of a collection without an active tenant', async () => {
    const { page, expectQuiet } = await openView('Ticket', 'Objects');
    await expectTenantExports(page, async (tenant) =>
      ((await (await fetch(`${sandbox.url}/v1/objects?class=Ticket&tenant=${tenant}&limit=100`)).json()) as { objects: { id: string }[] }).objects.map((o) => o.id),
    );
    await railItem(page, 'Vault').click();
    await expectNothingToExport(page);
    expectQuiet();
    await page.close();
  });
});
