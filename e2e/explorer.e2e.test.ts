// The Objects view as a data explorer against the sandbox: pages through the listing's cursor, the
// filter builder (a row per data type, And and Or, a wrong value refused before sending), and sorting.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, openWorkbench, scanAccessibility } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

const COUNT = 250;
const hex = (i: number) => i.toString(16).padStart(12, '0');
const idOf = (i: number) => `00000000-0000-4000-8000-${hex(i)}`;
const refOf = (i: number) => `ffffffff-0000-4000-8000-${hex(i)}`;
const DAY = 86_400_000;
const START = Date.UTC(2024, 0, 1);

interface Item {
  i: number;
  id: string;
  properties: { title: string; code: string; tags: string[]; count: number; price: number; flag: boolean; when: string; ref: string; note?: string };
}

const ITEMS: Item[] = Array.from({ length: COUNT }, (_, i) => ({
  i,
  id: idOf(i),
  properties: {
    title: `item ${i}`,
    code: `C-${i}`,
    tags: [`t${i % 5}`, 'all'],
    count: i,
    price: i / 4,
    flag: i % 2 === 0,
    when: new Date(START + i * DAY).toISOString().replace('.000Z', 'Z'),
    ref: refOf(i),
    ...(i % 50 === 0 ? {} : { note: `note ${i}` }),
  },
}));

const SHELF = {
  class: 'Shelf',
  vectorizer: 'none',
  invertedIndexConfig: { indexNullState: true },
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'code', dataType: ['text'], tokenization: 'field' },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'count', dataType: ['int'] },
    { name: 'price', dataType: ['number'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'when', dataType: ['date'] },
    { name: 'ref', dataType: ['uuid'] },
    { name: 'note', dataType: ['text'] },
  ],
};

async function post(path: string, body: unknown): Promise<void> {
  const reply = await fetch(`${sandbox.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!reply.ok) throw new Error(`POST ${path} answered ${reply.status}: ${await reply.text()}`);
}

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(async () => {
  await resetSandbox(sandbox);
  await post('/v1/schema', SHELF);
  await post('/v1/batch/objects', { objects: ITEMS.map((item) => ({ class: 'Shelf', id: item.id, properties: item.properties })) });
});

/** The ids of the cards: a listed object's own, a search result's from `_additional`. */
async function cardIds(page: Page): Promise<string[]> {
  const texts = await page.locator('.object-card .object-pre').allTextContents();
  return texts.map((text) => {
    const object = JSON.parse(text) as { id?: string; _additional?: { id?: string } };
    return object.id ?? object._additional?.id ?? '';
  });
}
const range = (page: Page) => page.locator('.page-range').textContent();
const ids = (items: Item[]) => items.map((item) => item.id);

async function openShelf() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: /^Shelf/ }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  await opened.page.locator('.object-card').first().waitFor();
  await opened.page.getByRole('combobox', { name: 'Limit' }).selectOption('100');
  return opened;
}

/** Presses a button and waits for the page it asked for; yields the requests it sent. */
async function press(page: Page, name: string, expectedIds: string[]) {
  const since = await lastRequestSeq(sandbox);
  await page.getByRole('button', { name, exact: true }).click();
  await expect.poll(() => cardIds(page), { timeout: 20_000 }).toEqual(expectedIds);
  await page.getByRole('button', { name: 'Search', exact: true }).waitFor();
  return sandboxRequests(sandbox, since);
}

const graphqlQueries = (requests: { method: string; path: string; body: string }[]) =>
  requests.filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => (JSON.parse(r.body) as { query: string }).query);

describe('pages', () => {
  test('Browse pages forward and back through 250 objects with the listing cursor', async () => {
    const { page, expectQuiet } = await openShelf();
    const pages = [ITEMS.slice(0, 100), ITEMS.slice(100, 200), ITEMS.slice(200)];
    const listed = async (name: string, expected: Item[]) =>
      (await press(page, name, ids(expected))).filter((r) => r.path === '/v1/objects').map((r) => r.query);

    expect(await listed('Search', pages[0]!)).toEqual(['class=Shelf&limit=100']);
    await expect.poll(() => range(page)).toBe('1–100 of 250');
    expect(await listed('Next', pages[1]!)).toEqual([`class=Shelf&limit=100&after=${idOf(99)}`]);
    expect(await range(page)).toBe('101–200 of 250');
    expect(await listed('Next', pages[2]!)).toEqual([`class=Shelf&limit=100&after=${idOf(199)}`]);
    expect(await range(page)).toBe('201–250 of 250');
    expect(await page.getByRole('button', { name: 'Next' }).isDisabled()).toBe(true);
    expect(await listed('Previous', pages[1]!)).toEqual([`class=Shelf&limit=100&after=${idOf(99)}`]);
    expect(await listed('Previous', pages[0]!)).toEqual(['class=Shelf&limit=100']);
    expect(await page.getByRole('button', { name: 'Previous' }).isDisabled()).toBe(true);
    expectQuiet();
  });
});

describe('filters', () => {
  const CASES: { property: string; operator: string; value: string; where: string; matches: (item: Item) => boolean }[] = [
    { property: 'title', operator: 'Equal', value: 'item 7', where: '{path: ["title"], operator: Equal, valueText: "item 7"}', matches: (x) => x.i === 7 },
    { property: 'code', operator: 'Like', value: 'C-1?', where: '{path: ["code"], operator: Like, valueText: "C-1?"}', matches: (x) => x.i >= 10 && x.i <= 19 },
    {
      property: 'tags',
      operator: 'ContainsAny',
      value: 't1, "t3"',
      where: '{path: ["tags"], operator: ContainsAny, valueText: ["t1", "t3"]}',
      matches: (x) => x.i % 5 === 1 || x.i % 5 === 3,
    },
    { property: 'count', operator: 'GreaterThanEqual', value: '240', where: '{path: ["count"], operator: GreaterThanEqual, valueInt: 240}', matches: (x) => x.i >= 240 },
    { property: 'price', operator: 'LessThan', value: '2', where: '{path: ["price"], operator: LessThan, valueNumber: 2}', matches: (x) => x.i < 8 },
    { property: 'flag', operator: 'Equal', value: 'false', where: '{path: ["flag"], operator: Equal, valueBoolean: false}', matches: (x) => x.i % 2 === 1 },
    {
      property: 'when',
      operator: 'GreaterThan',
      value: '2024-09-01T00:00:00Z',
      where: '{path: ["when"], operator: GreaterThan, valueDate: "2024-09-01T00:00:00Z"}',
      matches: (x) => x.i > 244,
    },
    { property: 'ref', operator: 'Equal', value: refOf(3), where: `{path: ["ref"], operator: Equal, valueText: "${refOf(3)}"}`, matches: (x) => x.i === 3 },
    { property: 'note', operator: 'IsNull', value: 'true', where: '{path: ["note"], operator: IsNull, valueBoolean: true}', matches: (x) => x.i % 50 === 0 },
  ];

  async function setRow(page: Page, n: number, property: string, operator: string, value: string) {
    await page.getByRole('combobox', { name: `Filter ${n} property` }).selectOption(property);
    await page.getByRole('combobox', { name: `Filter ${n} operator` }).selectOption(operator);
    const input = page.getByLabel(`Filter ${n} value`);
    if ((await input.evaluate((e) => e.tagName)) === 'SELECT') await input.selectOption(value);
    else await input.fill(value);
  }

  test('a filter row per data type sends its where and shows the matching objects, with their count', async () => {
    const { page, expectQuiet } = await openShelf();
    await page.getByRole('button', { name: 'Add filter' }).click();
    for (const c of CASES) {
      await setRow(page, 1, c.property, c.operator, c.value);
      await expect.poll(() => page.getByLabel('where argument').textContent()).toBe(`where: ${c.where}`);
      const found = ITEMS.filter(c.matches);
      const queries = graphqlQueries(await press(page, 'Search', ids(found.slice(0, 100))));
      // In the listing's own order, by id, as "(id)" says.
      expect(queries[0]).toContain(`Shelf(where: ${c.where}, limit: 100, sort: [{path: ["_id"], order: asc}]) {`);
      await expect.poll(() => range(page)).toBe(`1–${Math.min(found.length, 100)} of ${found.length}`);
    }
    expectQuiet();
  });

  test('rows join with Or and with And, and the where text is copied for the console', async () => {
    const { page, expectQuiet } = await openShelf();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(ui.url).origin });
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('button', { name: 'Add filter' }).click();
    await setRow(page, 1, 'count', 'LessThan', '5');
    await setRow(page, 2, 'count', 'GreaterThanEqual', '248');
    await page.getByRole('radio', { name: 'Or', exact: true }).check();
    const operands = '[{path: ["count"], operator: LessThan, valueInt: 5}, {path: ["count"], operator: GreaterThanEqual, valueInt: 248}]';
    const or = ITEMS.filter((x) => x.i < 5 || x.i >= 248);
    expect(graphqlQueries(await press(page, 'Search', ids(or)))[0]).toContain(`where: {operator: Or, operands: ${operands}}`);

    await setRow(page, 2, 'flag', 'Equal', 'true');
    await page.getByRole('radio', { name: 'And', exact: true }).check();
    const and = ITEMS.filter((x) => x.i < 5 && x.properties.flag);
    await press(page, 'Search', ids(and));
    await page.getByRole('button', { name: 'Copy where' }).click();
    await expect
      .poll(() => page.evaluate(() => navigator.clipboard.readText()))
      .toBe('where: {operator: And, operands: [{path: ["count"], operator: LessThan, valueInt: 5}, {path: ["flag"], operator: Equal, valueBoolean: true}]}');
    expectQuiet();
  });

  test('a wrong value is refused with a message before anything is sent', async () => {
    const { page, expectQuiet } = await openShelf();
    await page.getByRole('button', { name: 'Add filter' }).click();
    for (const [property, operator, value, message] of [
      ['count', 'Equal', '12abc', 'count: "12abc" is not a whole number.'],
      ['when', 'LessThan', '2024-01-01', 'when: "2024-01-01" is not a date: write it as RFC 3339, e.g. 2024-01-31T00:00:00Z.'],
      ['ref', 'Equal', 'not-a-uuid', 'ref: "not-a-uuid" is not a UUID.'],
      ['when', 'Equal', '2024-02-30T00:00:00Z', 'when: "2024-02-30T00:00:00Z" is not a date: February 2024 has 29 days.'],
      ['count', 'Equal', '9223372036854775808', 'count: "9223372036854775808" is outside the range of an int property (-9223372036854775808 to 9223372036854775807).'],
      ['tags', 'ContainsAny', '"a, b', 'tags: a value in double quotes has no closing quote.'],
    ] as const) {
      await setRow(page, 1, property, operator, value);
      await expect.poll(() => page.locator('.filter-error').textContent()).toBe(message);
      const since = await lastRequestSeq(sandbox);
      await page.getByRole('button', { name: 'Search', exact: true }).click();
      await expect.poll(() => page.getByRole('alert').textContent()).toBe(message);
      expect(await sandboxRequests(sandbox, since)).toEqual([]);
    }
    expectQuiet();
  });
});

describe('sorting', () => {
  test('Browse sorts by a property both ways and pages the sorted result by offset', async () => {
    const { page, expectQuiet } = await openShelf();
    await page.getByRole('combobox', { name: 'Sort by' }).selectOption('count');
    await page.getByRole('combobox', { name: 'Order' }).selectOption('desc');
    const descending = [...ITEMS].reverse();
    const first = graphqlQueries(await press(page, 'Search', ids(descending.slice(0, 100))));
    expect(first[0]).toContain('Shelf(limit: 100, sort: [{path: ["count"], order: desc}]) {');
    expect(graphqlQueries(await press(page, 'Next', ids(descending.slice(100, 200))))[0]).toContain(
      'Shelf(limit: 100, offset: 100, sort: [{path: ["count"], order: desc}]) {',
    );
    await page.getByRole('combobox', { name: 'Order' }).selectOption('asc');
    const ascending = graphqlQueries(await press(page, 'Search', ids(ITEMS.slice(0, 100))));
    expect(ascending[0]).toContain('sort: [{path: ["count"], order: asc}]');
    await expect.poll(() => range(page)).toBe('1–100 of 250');
    expectQuiet();
  });
});

describe('sorting by id', () => {
  test('"(id)" with a filter asks for the id order, so that a filtered page is in the same order as the listing', async () => {
    // Stored in the reverse of id order: the order of storing is not the id order.
    await resetSandbox(sandbox);
    await post('/v1/schema', SHELF);
    await post('/v1/batch/objects', { objects: [...ITEMS].reverse().map((item) => ({ class: 'Shelf', id: item.id, properties: item.properties })) });
    const { page, expectQuiet } = await openShelf();
    expect(await page.getByRole('combobox', { name: 'Sort by' }).inputValue()).toBe('');
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('count');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('LessThan');
    await page.getByLabel('Filter 1 value').fill('5');
    const queries = graphqlQueries(await press(page, 'Search', ids(ITEMS.slice(0, 5))));
    expect(queries[0]).toContain('Shelf(where: {path: ["count"], operator: LessThan, valueInt: 5}, limit: 100, sort: [{path: ["_id"], order: asc}]) {');
    expectQuiet();
  });
});

describe('accessibility', () => {
  test('the filter rows, the pager, the table and the export controls have no serious or critical violation', async () => {
    const { page, expectQuiet } = await openShelf();
    await page.getByRole('radio', { name: 'Table' }).check();
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.locator('.object-table tbody tr').first().waitFor();
    await page.getByText('Columns', { exact: true }).click();
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('button', { name: 'Add filter' }).click();
    const { blocking, contrast } = await scanAccessibility(page);
    expect(blocking).toEqual([]);
    if (contrast.length) console.info('explorer: colour-contrast findings:', contrast.join(', '));
    // A row opens its card from the keyboard too.
    await page.locator('.object-table tbody tr').first().focus();
    await page.keyboard.press('Enter');
    await page.locator('.open-row-card .object-card').waitFor();
    expectQuiet();
  });
});
