// The lossless export against the real Weaviate server: the whole collection exported from the Objects
// view as JSON Lines, for a collection that brings its own vectors and for a multi-tenant collection with
// named vectors, is what the server's listing gives; its lines, sent to the batch API under a new
// collection's name, restore every object (id, properties, vectors, tenant). A cancelled export writes no file.
import type { Download, Page, Route } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, exportFile, openWorkbench } from '../workbench.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(() => dropAllCollections(real.url));

type Json = Record<string, unknown>;

async function call(method: string, path: string, body?: unknown): Promise<unknown> {
  const reply = await fetch(`${real.url}${path}`, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path} answered ${reply.status}: ${text}`);
  return text === '' ? null : JSON.parse(text);
}

/** Sends objects through the batch API and fails on any object the server refused. */
async function batch(objects: Json[]): Promise<void> {
  for (let i = 0; i < objects.length; i += 500) {
    const results = (await call('POST', '/v1/batch/objects', { objects: objects.slice(i, i + 500) })) as { result?: { errors?: unknown } }[];
    expect(results.filter((r) => r.result?.errors)).toEqual([]);
  }
}

/** Every object of a collection (of one tenant) as the listing gives it with its vectors, in id order. */
async function listed(collection: string, tenant = ''): Promise<Json[]> {
  const all: Json[] = [];
  for (let after = ''; ;) {
    const query = `class=${collection}&limit=1000&include=vector${after ? `&after=${after}` : ''}${tenant ? `&tenant=${tenant}` : ''}`;
    const { objects } = (await call('GET', `/v1/objects?${query}`)) as { objects: Json[] };
    all.push(...objects);
    if (objects.length < 1000) return all;
    after = String(objects.at(-1)!.id);
  }
}

const idOf = (i: number) => `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`;
// Vectors of values a 32-bit float holds exactly, so the vectors read back equal those sent.
const vectorOf = (i: number, length: number, shift = 0) => Array.from({ length }, (_, k) => ((i * 7 + k * 3 + shift) % 64) / 16 - 2);
const PROPERTIES = [
  { name: 'title', dataType: ['text'] },
  { name: 'n', dataType: ['int'] },
  { name: 'score', dataType: ['number'] },
  { name: 'ok', dataType: ['boolean'] },
  { name: 'when', dataType: ['date'] },
  { name: 'tags', dataType: ['text[]'] },
];
const propertiesOf = (i: number) => ({
  title: `row ${i}, "quoted"\nnaïve 😀`,
  n: i,
  score: i / 4,
  ok: i % 2 === 0,
  when: `2024-01-${String((i % 28) + 1).padStart(2, '0')}T03:04:05Z`,
  tags: [`t${i % 3}`, 'all'],
});

/** Own: vectorizer none and a vector given with each object, over several of the export's pages. */
const own = (name: string) => ({ class: name, vectorizer: 'none', properties: PROPERTIES });
const OWN_COUNT = 1_203;

/** Shared: multi-tenant, with two named vectors given with each object. */
const shared = (name: string) => ({
  class: name,
  multiTenancyConfig: { enabled: true },
  properties: PROPERTIES,
  vectorConfig: {
    first: { vectorizer: { none: {} }, vectorIndexType: 'hnsw' },
    second: { vectorizer: { none: {} }, vectorIndexType: 'flat' },
  },
});
const TENANTS = ['acme', 'globex'];

async function loadOwn(): Promise<void> {
  await call('POST', '/v1/schema', own('Own'));
  await batch(Array.from({ length: OWN_COUNT }, (_, i) => ({ class: 'Own', id: idOf(i), properties: propertiesOf(i), vector: vectorOf(i, 8) })));
}

async function loadShared(): Promise<void> {
  await call('POST', '/v1/schema', shared('Shared'));
  await call('POST', '/v1/schema/Shared/tenants', TENANTS.map((name) => ({ name })));
  await batch(
    Array.from({ length: 40 }, (_, i) => ({
      class: 'Shared',
      id: idOf(i),
      tenant: TENANTS[i % 2],
      properties: propertiesOf(i),
      vectors: { first: vectorOf(i, 4), second: vectorOf(i, 6, 5) },
    })),
  );
}

async function openObjects(collection: string): Promise<{ page: Page; expectQuiet: (r?: RegExp) => void }> {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, real.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  // A multi-tenant collection lists nothing until a tenant is chosen; the export reads every tenant.
  if (collection === 'Shared') await expect.poll(() => opened.page.getByRole('combobox', { name: 'Tenant' }).locator('option').allTextContents()).toContain('globex');
  else await opened.page.locator('.object-card').first().waitFor();
  return opened;
}

const lines = (text: string): Json[] => {
  expect(text.endsWith('\n')).toBe(true);
  return text.slice(0, -1).split('\n').map((line) => JSON.parse(line) as Json);
};
const byId = (objects: Json[]) => [...objects].sort((a, b) => String(a.id).localeCompare(String(b.id)));
/** What a restored object must keep of its original. */
const kept = ({ id, properties, vector, vectors, tenant }: Json) => ({ id, properties, vector, vectors, tenant });

describe('a whole-collection export as JSON Lines', () => {
  test.each([
    ['its own vectors', 'Own', loadOwn, own('Restored'), OWN_COUNT, `Exported ${OWN_COUNT} objects to Own.jsonl.`],
    ['tenants and named vectors', 'Shared', loadShared, shared('Restored'), 40, 'Exported 40 objects from 2 tenants to Shared.jsonl.'],
  ])('of a collection with %s is what the listing gives, and restores every object into a new collection', async (_what, name, loadData, restored, count, notice) => {
    await loadData();
    const { page, expectQuiet } = await openObjects(name);
    const file = await exportFile(page, 'Whole collection', 'JSON Lines');
    expect([file.name, file.notice]).toEqual([`${name}.jsonl`, notice]);
    const exported = lines(file.text);
    expect(exported).toHaveLength(count);

    const tenants = name === 'Shared' ? TENANTS : [''];
    const original = (await Promise.all(tenants.map(async (tenant) => (await listed(name, tenant)).map((o) => (tenant ? { ...o, tenant } : o))))).flat();
    expect(byId(exported)).toEqual(byId(original));
    // The vectors are those sent.
    const first = exported.find((o) => o.id === idOf(3))!;
    expect(name === 'Own' ? first.vector : first.vectors).toEqual(name === 'Own' ? vectorOf(3, 8) : { first: vectorOf(3, 4), second: vectorOf(3, 6, 5) });

    // The lines as they are, under the new collection's name, through the batch API.
    await call('POST', '/v1/schema', restored);
    if (name === 'Shared') await call('POST', '/v1/schema/Restored/tenants', TENANTS.map((tenant) => ({ name: tenant })));
    await batch(exported.map((line) => ({ ...line, class: 'Restored' })));
    const back = (await Promise.all(tenants.map(async (tenant) => (await listed('Restored', tenant)).map((o) => (tenant ? { ...o, tenant } : o))))).flat();
    expect(byId(back).map(kept)).toEqual(byId(exported).map(kept));
    expect(back.every((o) => o.class === 'Restored')).toBe(true);
    expectQuiet();
    await page.close();
  });

  test('cancelled while a page is read, writes no file', async () => {
    await loadOwn();
    const { page, expectQuiet } = await openObjects('Own');
    const downloads: Download[] = [];
    page.on('download', (d) => downloads.push(d));
    // The second page of the export is held until the export is cancelled.
    let held: Route | null = null;
    await page.route(/\/v1\/objects\?.*after=/, (route) => void (held = route));
    await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    await expect.poll(() => page.locator('.export-progress').textContent()).toBe(`Exporting… 500 of ${OWN_COUNT} objects`);
    await expect.poll(() => held !== null).toBe(true);
    await page.getByRole('button', { name: 'Cancel export' }).click();
    await expect.poll(() => page.locator('.export-notice').textContent()).toBe('Export cancelled: no file was written.');
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    expect(downloads).toEqual([]);
    expectQuiet(/\/v1\/objects/);
    await page.close();
  });
});
