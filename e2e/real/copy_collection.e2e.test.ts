// Copying a collection between two real Weaviate servers through saved connections: a multi-tenant
// collection with two named vectors (one tenant inactive) is copied from one server to the other, cancelled
// half-way and resumed, and then compared object by object (ids, properties, vectors, tenants) and by
// definition and tenant list.
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { openWorkbench } from '../workbench.js';
import { startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let source: WeaviateServer;
let target: WeaviateServer;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  source = await startRealServer(cleanup);
  target = await startRealServer(cleanup);
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());

type Json = Record<string, unknown>;

async function call(server: WeaviateServer, method: string, path: string, body?: unknown): Promise<unknown> {
  const reply = await fetch(`${server.url}${path}`, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path} answered ${reply.status}: ${text}`);
  return text === '' ? null : JSON.parse(text);
}

const idOf = (i: number) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
const vectorOf = (i: number, size: number, shift = 0) => Array.from({ length: size }, (_, k) => ((i + shift) * (k + 1)) % 17 / 16);
const TENANTS: [string, number][] = [['acme', 620], ['globex', 40], ['dormant', 5]];

async function loadLibrary(): Promise<void> {
  await call(source, 'POST', '/v1/schema', {
    class: 'Library',
    multiTenancyConfig: { enabled: true },
    properties: [
      { name: 'title', dataType: ['text'] },
      { name: 'pages', dataType: ['int'] },
      { name: 'rating', dataType: ['number'] },
      { name: 'tags', dataType: ['text[]'] },
    ],
    vectorConfig: {
      first: { vectorizer: { none: {} }, vectorIndexType: 'hnsw' },
      second: { vectorizer: { none: {} }, vectorIndexType: 'flat' },
    },
  });
  await call(source, 'POST', '/v1/schema/Library/tenants', TENANTS.map(([name]) => ({ name })));
  let n = 0;
  for (const [tenant, count] of TENANTS) {
    const objects = Array.from({ length: count }, () => {
      const i = n++;
      return { class: 'Library', id: idOf(i), tenant, properties: { title: `Book ${i}`, pages: i * 3, rating: (i % 10) / 2, tags: [`t${i % 4}`] }, vectors: { first: vectorOf(i, 4), second: vectorOf(i, 6, 5) } };
    });
    for (let i = 0; i < objects.length; i += 500) {
      const results = (await call(source, 'POST', '/v1/batch/objects', { objects: objects.slice(i, i + 500) })) as { result?: { errors?: unknown } }[];
      expect(results.filter((r) => r.result?.errors)).toEqual([]);
    }
  }
  await call(source, 'PUT', '/v1/schema/Library/tenants', [{ name: 'dormant', activityStatus: 'INACTIVE' }]);
}

/** A tenant's objects on a server, in id order, with what a copy must keep. */
async function objectsOf(server: WeaviateServer, tenant: string): Promise<Json[]> {
  const { objects } = (await call(server, 'GET', `/v1/objects?class=Library&tenant=${tenant}&include=vector&limit=1000`)) as { objects: Json[] };
  return objects.map(({ id, properties, vectors, tenant: of }) => ({ id, properties, vectors, tenant: of })).sort((a, b) => String(a.id).localeCompare(String(b.id)));
}

const tenantsOf = async (server: WeaviateServer) =>
  ((await call(server, 'GET', '/v1/schema/Library/tenants')) as { name: string; activityStatus: string }[]).map((t) => `${t.name}:${t.activityStatus}`).sort();

async function definitionOf(server: WeaviateServer) {
  const d = (await call(server, 'GET', '/v1/schema/Library')) as Json & { properties: { name: string; dataType: string[] }[]; vectorConfig: Record<string, { vectorIndexType: string }> };
  return {
    properties: d.properties.map((p) => `${p.name}:${p.dataType.join()}`),
    vectors: Object.entries(d.vectorConfig).map(([name, config]) => `${name}:${config.vectorIndexType}`).sort(),
    multiTenancy: (d.multiTenancyConfig as { enabled: boolean }).enabled,
  };
}

const panel = (page: Page) => page.getByRole('region', { name: 'Copy Library to another connection' });

test('a named-vector, multi-tenant collection is copied to another server, cancelled, resumed and equal object by object', async () => {
  await loadLibrary();
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  const saved = {
    version: 1,
    connections: [
      { id: 'src', name: 'Source', endpoint_text: source.url, connection_type: 'local', colour: 'green', default_collection: 'Library', ca_file: '', remember_key: false },
      { id: 'dst', name: 'Target', endpoint_text: target.url, connection_type: 'local', colour: 'red', default_collection: '', ca_file: '', remember_key: false },
    ],
  };
  await page.evaluate((text) => localStorage.setItem('kestrin-ui-connections', text), JSON.stringify(saved));
  await page.reload({ waitUntil: 'load' });
  await page.getByRole('button', { name: 'Connect to Source' }).click();
  await panel(page).waitFor();
  // The connected database is no target of its own copy.
  expect(await panel(page).getByRole('combobox', { name: 'Target connection' }).locator('option').allTextContents()).toEqual(['Choose a saved connection', 'Target']);
  await panel(page).getByRole('combobox', { name: 'Target connection' }).selectOption({ label: 'Target' });

  // The second batch is held until the copy is cancelled: the first 500 objects of acme are on the target.
  let batches = 0;
  let held: Route | null = null;
  await page.route(`${target.url}/v1/batch/objects`, async (route) => {
    if (++batches === 2) held = route;
    else await route.continue();
  });
  await panel(page).getByRole('button', { name: 'Copy', exact: true }).click();
  await expect.poll(() => held !== null, { timeout: 60_000 }).toBe(true);
  await panel(page).getByRole('button', { name: 'Cancel copy' }).click();
  await panel(page).getByText('Copy cancelled: Resume goes on from the last object the target took.').waitFor();
  await (held as Route | null)?.abort().catch(() => undefined);
  await page.unroute(`${target.url}/v1/batch/objects`);
  expect((await objectsOf(target, 'acme')).length).toBe(500);
  expect(await objectsOf(target, 'globex')).toEqual([]);

  // Resume goes on from there, and the counts of both sides are compared at the end.
  await panel(page).getByRole('button', { name: 'Resume (500 copied)' }).click();
  await panel(page).getByText('Copied 660 objects to Target: the counts match.').waitFor({ timeout: 120_000 });
  const rows = await panel(page).getByRole('table').locator('tbody tr').evaluateAll((trs) => trs.map((tr) => Array.from(tr.children, (td) => td.textContent)));
  expect(rows).toEqual([
    ['acme', '620', '620'],
    ['globex', '40', '40'],
  ]);

  expect(await definitionOf(target)).toEqual(await definitionOf(source));
  expect(await tenantsOf(target)).toEqual(await tenantsOf(source));
  for (const [tenant] of TENANTS.filter(([name]) => name !== 'dormant')) {
    const copied = await objectsOf(target, tenant);
    expect(copied).toEqual(await objectsOf(source, tenant));
    expect(copied.length).toBeGreaterThan(0);
  }
  // A second copy does not mix into the first.
  await panel(page).getByRole('button', { name: 'Copy', exact: true }).click();
  await panel(page).getByText('Target already has a collection Library: delete it there first, or resume a copy that was cancelled.').waitFor();
  expectQuiet(/batch\/objects|Library/);
  await page.close();
});
