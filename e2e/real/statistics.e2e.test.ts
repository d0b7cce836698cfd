// The Statistics view against the real Weaviate server: the figures it shows for each property are
// those the test computes from the objects it stored, for all objects, with the Objects view's filter,
// and per group; the request log shows the filter and the grouping sent.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { call, openObjects, type Database } from '../explorer_queries.js';
import { connectLocal, openWorkbench } from '../workbench.js';
import { recordedDatabase, startRecordingProxy } from './proxy.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const CATEGORIES = ['tools', 'tools', 'garden', 'tools', 'kitchen', 'garden', 'tools', 'kitchen', 'tools', 'garden', 'toys', 'tools', 'garden', 'kitchen', 'tools'];
const DAY = 86_400_000;
const ITEMS = CATEGORIES.map((category, i) => ({
  category,
  qty: (i * 7) % 11,
  price: 2.5 * ((i % 6) + 1),
  available: i % 3 !== 0,
  added: new Date(Date.UTC(2024, 2, 1) + i * 3 * DAY).toISOString().replace('.000Z', 'Z'),
}));
type Item = (typeof ITEMS)[number];

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;
let db: Database;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  db = recordedDatabase(cleanup.add(await startRecordingProxy(real.url)));
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await dropAllCollections(real.url);
  await call(real.url, 'POST', '/v1/schema', {
    class: 'Stock',
    vectorizer: 'none',
    properties: [
      { name: 'category', dataType: ['text'], tokenization: 'field' },
      { name: 'qty', dataType: ['int'] },
      { name: 'price', dataType: ['number'] },
      { name: 'available', dataType: ['boolean'] },
      { name: 'added', dataType: ['date'] },
    ],
  });
  await call(real.url, 'POST', '/v1/batch/objects', { objects: ITEMS.map((properties) => ({ class: 'Stock', properties })) });
});

/** The figures the test expects of a set of items, as the view writes them. */
function expected(items: Item[]) {
  const numbers = (values: number[]) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length / 2;
    const median = sorted.length % 2 === 1 ? sorted[Math.floor(mid)]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
    return { count: String(values.length), min: String(sorted[0]), max: String(sorted.at(-1)), mean: String(Number((values.reduce((a, b) => a + b, 0) / values.length).toPrecision(6))), median: String(median) };
  };
  const tally = new Map<string, number>();
  for (const { category } of items) tally.set(category, (tally.get(category) ?? 0) + 1);
  const top = [...tally].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).slice(0, 5).map(([value, n]) => `${value} ${n}`);
  const yes = items.filter((x) => x.available).length;
  const dates = items.map((x) => x.added).sort();
  return {
    total: items.length,
    qty: numbers(items.map((x) => x.qty)),
    price: numbers(items.map((x) => x.price)),
    available: [`true ${yes} (${Math.round((100 * yes) / items.length)}%)`, `false ${items.length - yes} (${Math.round((100 * (items.length - yes)) / items.length)}%)`],
    added: { count: String(items.length), from: dates[0]!, to: dates.at(-1)! },
    category: top,
  };
}

/** What the page shows of one group's (or all objects') figures, in the shape of `expected`. */
async function shown(page: Page, scope: string) {
  const card = (name: string) => page.locator(`${scope} .stat-card[data-property="${name}"]`);
  const figures = async (name: string) =>
    Object.fromEntries(await card(name).locator('.stat-figures > div').evaluateAll((rows) => rows.map((r) => [r.querySelector('dt')!.textContent, r.querySelector('dd')!.textContent])));
  const bars = (name: string) => card(name).locator('.stat-bar').evaluateAll((rows) => rows.map((r) => `${r.querySelector('.stat-bar-label')!.textContent} ${r.querySelector('.stat-bar-value')!.textContent}`));
  const pick = (all: Record<string, string>, keys: string[]) => Object.fromEntries(keys.map((k) => [k, all[k]]));
  return {
    qty: pick(await figures('qty'), ['count', 'min', 'max', 'mean', 'median']),
    price: pick(await figures('price'), ['count', 'min', 'max', 'mean', 'median']),
    available: await bars('available'),
    added: pick(await figures('added'), ['count', 'from', 'to']),
    category: await bars('category'),
  };
}

async function openStatistics(page: Page): Promise<void> {
  await page.getByRole('tab', { name: 'Statistics' }).click();
  await page.locator('.stat-card').first().waitFor();
}

/** The Aggregate queries the page sent since `since`, beyond the workbench's own counts. */
async function aggregates(since: number): Promise<string[]> {
  return (await db.requests(since))
    .filter((r) => r.method === 'POST' && r.path === '/v1/graphql')
    .map((r) => (JSON.parse(r.body) as { query: string }).query)
    .filter((q) => q.includes('Aggregate') && q.includes('qty {'));
}

describe('statistics', () => {
  test('every property\'s figures for all objects, then with the Objects view\'s filter', async () => {
    const { page, expectQuiet } = await openObjects(browser.context, ui.url, db, 'Stock');
    let since = await db.lastSeq();
    await openStatistics(page);
    const { total, ...figures } = expected(ITEMS);
    expect(await page.getByRole('status').filter({ hasText: 'objects' }).textContent()).toBe(`${total} objects`);
    expect(await shown(page, '.statistics-view')).toEqual(figures);
    expect(await aggregates(since)).toHaveLength(1);

    // A filter set in the Objects view applies to the statistics.
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('qty');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('GreaterThanEqual');
    await page.getByLabel('Filter 1 value').fill('4');
    since = await db.lastSeq();
    await page.getByRole('tab', { name: 'Statistics' }).click();
    const filtered = ITEMS.filter((x) => x.qty >= 4);
    const { total: matching, ...filtered_figures } = expected(filtered);
    await page.getByRole('status').filter({ hasText: `${matching} objects match the filter` }).waitFor();
    expect(await shown(page, '.statistics-view')).toEqual(filtered_figures);
    expect((await aggregates(since)).at(-1)).toContain('where: {path: ["qty"], operator: GreaterThanEqual, valueInt: 4}');
    expectQuiet();
    await page.close();
  });

  test('grouped by a property: a bar per group with its count, and each group\'s figures', async () => {
    const { page, expectQuiet } = await openObjects(browser.context, ui.url, db, 'Stock');
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('available');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('Equal');
    await page.getByLabel('Filter 1 value').selectOption('true');
    await openStatistics(page);
    const since = await db.lastSeq();
    await page.getByRole('combobox', { name: 'Group by' }).selectOption('category');
    await page.locator('.stats-group').first().waitFor();
    expect((await aggregates(since)).at(-1)).toContain('where: {path: ["available"], operator: Equal, valueBoolean: true}, groupBy: ["category"]');

    const available = ITEMS.filter((x) => x.available);
    const categories = [...new Set(available.map((x) => x.category))];
    const bars = await page.getByRole('list', { name: 'Objects per category' }).locator('.stat-bar').evaluateAll((rows) =>
      rows.map((r) => [r.querySelector('.stat-bar-label')!.textContent, r.querySelector('.stat-bar-value')!.textContent]),
    );
    expect(Object.fromEntries(bars)).toEqual(Object.fromEntries(categories.map((c) => [c, String(available.filter((x) => x.category === c).length)])));
    for (const category of categories) {
      const group = page.locator(`.stats-group[data-group="${category}"]`);
      await group.locator('summary').click();
      const { total: _total, ...figures } = expected(available.filter((x) => x.category === category));
      expect(await shown(page, `.stats-group[data-group="${category}"]`), category).toEqual(figures);
    }
    expectQuiet();
    await page.close();
  });

  test('a multi-tenant collection\'s statistics are those of the chosen tenant', async () => {
    await call(real.url, 'POST', '/v1/schema', {
      class: 'Ledger',
      vectorizer: 'none',
      multiTenancyConfig: { enabled: true },
      properties: [{ name: 'amount', dataType: ['int'] }],
    });
    await call(real.url, 'POST', '/v1/schema/Ledger/tenants', [{ name: 'north' }, { name: 'south' }]);
    const amounts: Record<string, number[]> = { north: [5, 7, 9], south: [1, 2, 3, 4, 100] };
    await call(real.url, 'POST', '/v1/batch/objects', {
      objects: Object.entries(amounts).flatMap(([tenant, list]) => list.map((amount) => ({ class: 'Ledger', tenant, properties: { amount } }))),
    });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, db.url);
    await page.getByRole('button', { name: /^Ledger/ }).click();
    await page.getByRole('tab', { name: 'Statistics' }).click();
    for (const tenant of ['south', 'north']) {
      const since = await db.lastSeq();
      await page.getByRole('combobox', { name: 'Tenant' }).selectOption(tenant);
      const list = amounts[tenant]!;
      await page.getByRole('status').filter({ hasText: `${list.length} objects` }).waitFor();
      const figures = await page.locator('.stat-card[data-property="amount"] .stat-figures > div').evaluateAll((rows) =>
        Object.fromEntries(rows.map((r) => [r.querySelector('dt')!.textContent, r.querySelector('dd')!.textContent])),
      );
      expect([figures.count, figures.min, figures.max]).toEqual([String(list.length), String(Math.min(...list)), String(Math.max(...list))]);
      const sent = (await db.requests(since)).filter((r) => r.path === '/v1/graphql' && r.body.includes('amount {'));
      expect(sent.at(-1)!.body).toContain(`Ledger(tenant: \\"${tenant}\\"`);
    }
    expectQuiet();
    await page.close();
  });
});
