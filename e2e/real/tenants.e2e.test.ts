// Today's collections in the workbench against the real Weaviate server: the version and the counts
// after connect, semantic search on each named vector, a multi-tenant collection whose listing,
// search, edit, delete and insert stay in the chosen tenant (read from a recording proxy's log), and the
// counts and the export of multi-tenant collections with inactive tenants and with many tenants.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { demoCollections } from '../../sandbox/src/demo.js';
import { loadDemoCollection } from '../../scripts/weaviate-server.js';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { CROWD, VAULT, expectNothingToExport, expectTenantCounts, expectTenantExports, railCount, railItem } from '../multi_tenant.js';
import { connectLocal, fillEditor, insertView, openWorkbench } from '../workbench.js';
import { startRecordingProxy, type RecordingProxy } from './proxy.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;
let proxy: RecordingProxy;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  proxy = cleanup.add(await startRecordingProxy(real.url));
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await dropAllCollections(real.url);
  for (const collection of demoCollections().filter((c) => ['Recipe', 'Ticket'].includes(String(c.definition.class)))) {
    await loadDemoCollection(real.url, collection);
  }
});

const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
const chooser = (page: Page) => page.getByRole('combobox', { name: 'Tenant' });

async function open(collection: string, tab: string) {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, proxy.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: tab }).click();
  return opened;
}

async function objectsOf(tenant: string): Promise<{ id: string; properties: Record<string, unknown> }[]> {
  const reply = await fetch(`${real.url}/v1/objects?class=Ticket&tenant=${tenant}&limit=100`);
  return ((await reply.json()) as { objects: { id: string; properties: Record<string, unknown> }[] }).objects;
}

test('after connect, the version and the counts of every collection and tenant appear', async () => {
  const { page, expectQuiet } = await open('Ticket', 'Overview');
  await expect.poll(() => page.locator('.server-version').textContent()).toBe('v1.39.3');
  expect(await page.locator('.server-version').getAttribute('title')).toMatch(/^Modules: .*text2vec-transformers/);
  await expect.poll(() => railCount(page, 'Ticket').textContent()).toBe('20 objects · 1 inactive tenant not counted');
  expect(await railCount(page, 'Ticket').getAttribute('title')).toBe('20 objects · 1 inactive tenant not counted\nacme: 12, globex: 8');
  expect(await railCount(page, 'Recipe').textContent()).toBe('24 objects');
  expect(proxy.requests().filter((r) => r.method === 'POST' && r.path === '/v1/graphql' && r.body.includes('Aggregate'))).toHaveLength(1);
  expectQuiet();
  await page.close();
});

test('semantic search on each target vector sends targetVectors and shows the results', async () => {
  const { page, expectQuiet } = await open('Recipe', 'Objects');
  await page.locator('.object-card').first().waitFor();
  await page.getByRole('radio', { name: 'Semantic' }).check();
  await page.getByRole('textbox', { name: 'Search query' }).fill('soup');
  await page.getByRole('combobox', { name: 'Certainty' }).selectOption('0.5');
  for (const vector of ['title_vector', 'instructions_vector']) {
    await page.getByRole('combobox', { name: 'Target vector' }).selectOption(vector);
    const since = proxy.lastSeq();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => proxy.requests(since).filter((r) => r.method === 'POST').length).toBe(1);
    expect(JSON.parse(proxy.requests(since).find((r) => r.method === 'POST')!.body).query).toContain(`targetVectors: ["${vector}"]`);
    await expect.poll(async () => (await cardIds(page)).length).toBeGreaterThan(0);
    expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
  }
  expectQuiet();
  await page.close();
});

describe('a multi-tenant collection', () => {
  test('lists nothing until a tenant is chosen, then lists, searches, edits, deletes and inserts in that tenant only', async () => {
    const since = proxy.lastSeq();
    const { page, expectQuiet } = await open('Ticket', 'Objects');
    await expect.poll(() => chooser(page).locator('option').allTextContents()).toEqual(['Choose a tenant', 'acme', 'globex', 'initech (cold)']);
    expect(await page.locator('.json-list .empty-state').textContent()).toBe('This collection is multi-tenant: choose a tenant to list, search and change its objects.');
    expect(proxy.requests(since).filter((r) => r.method === 'GET' && r.path === '/v1/objects')).toEqual([]);

    await chooser(page).selectOption('acme');
    await expect.poll(async () => (await cardIds(page)).length).toBe(10);
    expect(proxy.requests(since).filter((r) => r.method === 'GET' && r.path === '/v1/objects').map((r) => r.query)).toEqual(['class=Ticket&limit=10&tenant=acme']);

    let mark = proxy.lastSeq();
    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('acme');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => proxy.requests(mark).filter((r) => r.method === 'POST').length).toBe(1);
    expect(JSON.parse(proxy.requests(mark).find((r) => r.method === 'POST')!.body).query).toContain('Ticket(tenant: "acme", bm25: {query: "acme"}, limit: 10) {');
    await expect.poll(async () => (await cardIds(page)).length).toBe(10);

    await page.getByRole('radio', { name: 'Browse' }).check();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(async () => (await cardIds(page))[0]).toMatch(/^[0-9a-f]{8}-/);
    const card = page.locator('.object-card').first();
    const id = (await card.locator('.object-id').textContent())!;
    await card.getByRole('button', { name: '✎ Edit' }).click();
    await fillEditor(card.getByRole('textbox'), '{"priority": 9}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    expect(await card.locator('.error-message').count()).toBe(0);
    expect((await objectsOf('acme')).find((o) => o.id === id)?.properties.priority).toBe(9);

    mark = proxy.lastSeq();
    await card.getByRole('button', { name: '✕ Delete' }).click();
    await card.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(async () => (await cardIds(page)).includes(id)).toBe(false);
    expect(proxy.requests(mark).filter((r) => r.method === 'DELETE').map((r) => r.query)).toEqual(['tenant=acme']);
    expect((await objectsOf('acme')).map((o) => o.id)).not.toContain(id);
    expect(await objectsOf('globex')).toHaveLength(8);

    await page.getByRole('tab', { name: 'Insert' }).click();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
    await fillEditor(insertView.editor(page), '[{"subject": "batch one", "priority": 1}]');
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await expect.poll(() => insertView.tiles(page)).toEqual(['1', '0', '0']);
    expect((await objectsOf('acme')).map((o) => o.properties.subject)).toContain('batch one');
    expect(await objectsOf('acme')).toHaveLength(12);
    expect(await objectsOf('globex')).toHaveLength(8);
    expectQuiet();
    await page.close();
  });
});

describe('multi-tenant collections with inactive tenants and with many tenants', () => {
  beforeEach(async () => {
    for (const collection of [VAULT, CROWD]) await loadDemoCollection(real.url, collection);
  });

  test('each count says what it leaves out; a collection of many tenants is counted when opened', async () => {
    const since = proxy.lastSeq();
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, proxy.url);
    const queries = async (mark: number) =>
      proxy.requests(mark).filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => JSON.parse(r.body) as { query: string });
    await expectTenantCounts(page, queries, async () => proxy.lastSeq(), since);
    expectQuiet();
    await page.close();
  });

  test('the export of every active tenant, of the chosen tenant, and of a collection without an active tenant', async () => {
    const { page, expectQuiet } = await open('Ticket', 'Objects');
    await expectTenantExports(page, async (tenant) => (await objectsOf(tenant)).map((o) => o.id));
    await railItem(page, 'Vault').click();
    await expectNothingToExport(page);
    expectQuiet();
    await page.close();
  });
});
