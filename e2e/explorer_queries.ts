// The Objects view's queries in the browser, written once for the sandbox and for the real server: a
// collection of more than eight properties with nested objects and a reference, filtered and sorted, as
// cards, as a table and as the current result's CSV; the pager of each query against the request log and
// the range label; Next at the server's result window; a semantic search on a `dot` collection.

import Papa from 'papaparse';
import type { BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { LoggedRequest } from '../sandbox/src/hooks.js';
import { connectLocal, editorText, exportFile, fillEditor, openWorkbench, type OpenPage } from './workbench.js';

/** The database a test file runs against: the address the page connects to, its request log, direct calls. */
export interface Database {
  url: string;
  requests(since?: number): Promise<LoggedRequest[]>;
  lastSeq(): Promise<number>;
}

type Json = Record<string, unknown>;

/** A call straight to the database (not through the page), failing on any status outside 2xx. */
export async function call(url: string, method: string, path: string, body?: unknown): Promise<Json> {
  const reply = await fetch(`${url}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path} answered ${reply.status}: ${text}`);
  return text === '' ? {} : (JSON.parse(text) as Json);
}

const hex = (i: number, width = 12) => i.toString(16).padStart(width, '0');
export const wideId = (i: number) => `00000000-0000-4000-8000-${hex(i)}`;
const authorId = (i: number) => `aaaaaaaa-0000-4000-8000-${hex(i)}`;
const DAY = 86_400_000;

export const WIDE_COUNT = 150;
const AUTHOR = { class: 'Author', vectorizer: 'none', properties: [{ name: 'name', dataType: ['text'] }] };
/** Twelve properties: more than the eight a search once asked, with nested objects and a reference. */
const WIDE = {
  class: 'Wide',
  vectorizer: 'none',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'rank', dataType: ['int'] },
    { name: 'price', dataType: ['number'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'when', dataType: ['date'] },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'code', dataType: ['text'], tokenization: 'field' },
    { name: 'counts', dataType: ['int[]'] },
    { name: 'note', dataType: ['text'] },
    {
      name: 'place',
      dataType: ['object'],
      nestedProperties: [
        { name: 'city', dataType: ['text'] },
        { name: 'zip', dataType: ['int'] },
        { name: 'geo', dataType: ['object'], nestedProperties: [{ name: 'lat', dataType: ['number'] }] },
      ],
    },
    { name: 'stops', dataType: ['object[]'], nestedProperties: [{ name: 'name', dataType: ['text'] }, { name: 'order', dataType: ['int'] }] },
    { name: 'author', dataType: ['Author'] },
  ],
};
export const WIDE_COLUMNS = WIDE.properties.map((p) => p.name);

function wideObject(i: number) {
  return {
    class: 'Wide',
    id: wideId(i),
    properties: {
      title: `Item ${i}`,
      rank: i,
      price: i / 4,
      flag: i % 2 === 0,
      when: new Date(Date.UTC(2024, 0, 1) + i * DAY).toISOString().replace('.000Z', 'Z'),
      tags: [`t${i % 5}`, 'all'],
      code: `C-${i}`,
      counts: [i, i + 1],
      ...(i % 10 === 0 ? {} : { note: `note ${i}` }),
      // Odd items leave a nested member out: the listing has no member for it.
      place: { city: `City ${i % 7}`, ...(i % 2 === 0 ? { zip: 1000 + i } : {}), geo: { lat: 50 + i / 8 } },
      stops: [{ name: `stop ${i}`, order: 1 }, { name: `stop ${i + 1}`, order: 2 }],
      ...(i % 3 === 0 ? {} : { author: [{ beacon: `weaviate://localhost/Author/${authorId(i % 3)}` }] }),
    },
  };
}

/** A `dot` collection with a text vectorizer: semantic searches may not ask a certainty of it. */
const DOTTED = {
  class: 'Dotted',
  vectorizer: 'text2vec-transformers',
  vectorIndexConfig: { distance: 'dot' },
  properties: [{ name: 'text', dataType: ['text'] }],
};
const DOTTED_TEXTS = ['robots build cars', 'robots and machines', 'bread and soup', 'a quiet garden', 'rockets and planets', 'soup recipes'];

async function batch(url: string, objects: unknown[]): Promise<void> {
  const reply = (await call(url, 'POST', '/v1/batch/objects', { objects })) as unknown as { result?: { errors?: unknown } }[];
  expect(reply.filter((r) => r.result?.errors)).toEqual([]);
}

/** Authors, the wide collection and the dot collection. */
export async function loadCollections(url: string): Promise<void> {
  for (const definition of [AUTHOR, WIDE, DOTTED]) await call(url, 'POST', '/v1/schema', definition);
  await batch(url, [0, 1, 2].map((i) => ({ class: 'Author', id: authorId(i), properties: { name: `Author ${i}` } })));
  await batch(url, Array.from({ length: WIDE_COUNT }, (_, i) => wideObject(i)));
  await batch(url, DOTTED_TEXTS.map((text) => ({ class: 'Dotted', properties: { text } })));
}

/** More objects than the server's result window (10,000): one int property, in batches. */
export const MANY_COUNT = 10_050;
export async function loadMany(url: string): Promise<void> {
  await call(url, 'POST', '/v1/schema', { class: 'Many', vectorizer: 'none', properties: [{ name: 'n', dataType: ['int'] }] });
  for (let from = 0; from < MANY_COUNT; from += 1000) {
    const objects = Array.from({ length: Math.min(1000, MANY_COUNT - from) }, (_, k) => ({ class: 'Many', id: `bbbbbbbb-0000-4000-8000-${hex(from + k)}`, properties: { n: from + k } }));
    await batch(url, objects);
  }
}

// ---------------------------------------------------------------------------
// Reading the page and the log

export async function openObjects(context: BrowserContext, uiUrl: string, db: Database, collection: string): Promise<OpenPage> {
  const opened = await openWorkbench(context, uiUrl);
  await connectLocal(opened.page, db.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  await opened.page.locator('.object-card').first().waitFor();
  return opened;
}

const range = (page: Page) => page.locator('.page-range').textContent();
const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
/** Waits for the list to be read: the Search button is back. */
const settled = (page: Page) => page.getByRole('button', { name: 'Search', exact: true }).waitFor();

/**
 * What the page asked of the database, one line each: a listing by its query, a Get by its argument line,
 * a count of the view by its collection and filter, a delete. The workbench's own details (version,
 * tenants, the rail's counts) are left out.
 */
export function asked(requests: LoggedRequest[]): string[] {
  return requests.flatMap((r) => {
    if (r.method === 'GET' && r.path === '/v1/objects') return [`GET ${r.query}`];
    if (r.method === 'DELETE') return [`DELETE ${r.path}`];
    if (r.method === 'PATCH') return [`PATCH ${r.path}`];
    if (r.method !== 'POST' || r.path !== '/v1/graphql') return [];
    const query = (JSON.parse(r.body) as { query: string }).query;
    const get = /^ {4}(\w+\(.*\)) \{$/m.exec(query);
    if (get) return [`Get ${get[1]}`];
    const count = /^\{ Aggregate \{ (\w+(?:\(.*?\))?) \{ meta \{ count \} \} \} \}$/.exec(query);
    return count ? [`Count ${count[1]}`] : [];
  });
}

/** The ids the database itself answers for a Get of these arguments, in order. */
async function getIds(url: string, collection: string, args: string): Promise<string[]> {
  const reply = (await call(url, 'POST', '/v1/graphql', { query: `{ Get { ${collection}(${args}) { _additional { id } } } }` })) as {
    data?: { Get: Record<string, { _additional: { id: string } }[]> };
    errors?: unknown;
  };
  expect(reply.errors).toBeUndefined();
  return reply.data!.Get[collection]!.map((o) => o._additional.id);
}

async function listedIds(url: string, query: string): Promise<string[]> {
  const reply = (await call(url, 'GET', `/v1/objects?${query}`)) as { objects: { id: string }[] };
  return reply.objects.map((o) => o.id);
}

/** An edit of a filtered card's title, saved: the object keeps one reference, as before; a changed reference replaces the old one. */
export async function checkSavedReference(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page } = await openObjects(context, uiUrl, db, 'Wide');
  await page.getByRole('button', { name: 'Add filter' }).click();
  await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('rank');
  await page.getByLabel('Filter 1 value').fill('1');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const card = page.getByRole('article', { name: `Object ${wideId(1)}` });
  await card.getByRole('button', { name: /Edit/ }).click();
  const box = card.getByRole('textbox');
  await fillEditor(box, (await editorText(box)).replace('"Item 1"', '"Item 1 edited"'));
  await card.getByRole('button', { name: /Save/ }).click();
  await card.getByRole('button', { name: /Edit/ }).waitFor();
  const stored = (await call(db.url, 'GET', `/v1/objects/Wide/${wideId(1)}`)) as { properties: { title: string; author: unknown[] } };
  expect([stored.properties.title, stored.properties.author.length]).toEqual(['Item 1 edited', 1]);

  // Pointing the reference elsewhere replaces it: the object then names the new author only.
  await card.getByRole('button', { name: /Edit/ }).click();
  await fillEditor(box, (await editorText(box)).replaceAll(authorId(1), authorId(2)));
  await card.getByRole('button', { name: /Save/ }).click();
  await card.getByRole('button', { name: /Edit/ }).waitFor();
  const moved = (await call(db.url, 'GET', `/v1/objects/Wide/${wideId(1)}`)) as { properties: { author: { beacon: string }[] } };
  expect(moved.properties.author.map((ref) => ref.beacon)).toEqual([`weaviate://localhost/Author/${authorId(2)}`]);
}

// ---------------------------------------------------------------------------
// The pager

const RANK = '{path: ["rank"], operator: GreaterThanEqual, valueInt: 120}';
const WHERE = `where: ${RANK}`;
/** A filtered Browse in the listing's own order asks for it by id. */
const BY_ID = 'sort: [{path: ["_id"], order: asc}]';

type Action =
  | { press: 'Search' | 'Next' | 'Previous' }
  | { filter: 'add' | 'remove' }
  | { limit: string }
  | { layout: 'Table' | 'Cards' }
  | { delete: 'first' };

async function perform(page: Page, action: Action): Promise<void> {
  if ('press' in action) {
    await page.getByRole('button', { name: action.press, exact: true }).click();
  } else if ('filter' in action) {
    if (action.filter === 'remove') {
      await page.getByRole('button', { name: 'Remove filter 1' }).click();
      return;
    }
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByRole('combobox', { name: 'Filter 1 property' }).selectOption('rank');
    await page.getByRole('combobox', { name: 'Filter 1 operator' }).selectOption('GreaterThanEqual');
    await page.getByLabel('Filter 1 value').fill('120');
    return;
  } else if ('limit' in action) {
    await page.getByRole('combobox', { name: 'Limit' }).selectOption(action.limit);
    return;
  } else if ('layout' in action) {
    await page.getByRole('radio', { name: action.layout }).check();
  } else {
    const label = await page.locator('.object-card').first().getAttribute('aria-label');
    const card = page.locator(`.object-card[aria-label="${label}"]`);
    await card.getByRole('button', { name: '✕ Delete' }).click();
    await card.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await card.waitFor({ state: 'detached' });
  }
  await settled(page);
}

export interface PagerCase {
  name: string;
  layout?: 'Table';
  setup: Action[];
  /** The range after the setup, before the checked action. */
  before: string;
  act: Action;
  /** What the checked action asks, given the ids of the database's objects in id order. */
  asked: string[];
  range: string;
  /** The objects the page then shows, as the database answers them: a listing's query or a Get's arguments. */
  shows: { listing: string } | { get: string };
}

/** The pages of 150 objects (30 of them with rank ≥ 120), ten to a page unless changed. */
export const PAGER_CASES: PagerCase[] = [
  {
    name: 'a filter added on page 3 starts the filtered query at its first page, with its own count',
    setup: [{ press: 'Next' }, { press: 'Next' }, { filter: 'add' }],
    before: '21–30 of 150',
    act: { press: 'Next' },
    asked: [`Get Wide(${WHERE}, limit: 10, ${BY_ID})`, `Count Wide(${WHERE})`],
    range: '1–10 of 30',
    shows: { get: `${WHERE}, limit: 10, ${BY_ID}` },
  },
  {
    name: 'a filter removed on page 2 starts Browse at its first page',
    setup: [{ filter: 'add' }, { press: 'Search' }, { press: 'Next' }, { filter: 'remove' }],
    before: '11–20 of 30',
    act: { press: 'Next' },
    asked: ['GET class=Wide&limit=10', 'Count Wide'],
    range: '1–10 of 150',
    shows: { listing: 'class=Wide&limit=10' },
  },
  {
    name: 'a page size changed on page 2 leaves the range of the page shown; Next starts the new size at page 1',
    setup: [{ press: 'Next' }, { limit: '25' }],
    before: '11–20 of 150',
    act: { press: 'Next' },
    asked: ['GET class=Wide&limit=25', 'Count Wide'],
    range: '1–25 of 150',
    shows: { listing: 'class=Wide&limit=25' },
  },
  {
    name: 'Table to Cards after a page of 1000 reads the first 100 again instead of drawing every row as a card',
    layout: 'Table',
    setup: [{ limit: '1000' }, { press: 'Search' }],
    before: '1–150 of 150',
    act: { layout: 'Cards' },
    asked: ['GET class=Wide&limit=100', 'Count Wide'],
    range: '1–100 of 150',
    shows: { listing: 'class=Wide&limit=100' },
  },
  {
    name: 'a delete on a full filtered page takes one off the count, and Next begins right after the page',
    setup: [{ filter: 'add' }, { press: 'Search' }, { delete: 'first' }],
    before: '1–9 of 29',
    act: { press: 'Next' },
    asked: [`Get Wide(${WHERE}, limit: 10, offset: 9, ${BY_ID})`],
    range: '10–19 of 29',
    shows: { get: `${WHERE}, limit: 10, offset: 9, ${BY_ID}` },
  },
  {
    name: 'a delete on a full Browse page takes one off the count, and Next continues after the page',
    setup: [{ delete: 'first' }],
    before: '1–9 of 149',
    act: { press: 'Next' },
    asked: [`GET class=Wide&limit=10&after=${wideId(9)}`],
    range: '10–19 of 149',
    shows: { listing: `class=Wide&limit=10&after=${wideId(9)}` },
  },
];

export async function runPagerCase(context: BrowserContext, uiUrl: string, db: Database, c: PagerCase): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Wide');
  if (c.layout) await page.getByRole('radio', { name: c.layout }).check();
  await expect.poll(() => range(page)).toBe('1–10 of 150');
  for (const action of c.setup) await perform(page, action);
  await expect.poll(() => range(page)).toBe(c.before);
  if ('press' in c.act && c.act.press === 'Next') expect(await page.getByRole('button', { name: 'Next', exact: true }).isEnabled()).toBe(true);

  const since = await db.lastSeq();
  await perform(page, c.act);
  await expect.poll(() => range(page)).toBe(c.range);
  await expect.poll(async () => asked(await db.requests(since))).toEqual(c.asked);
  const expected = 'listing' in c.shows ? await listedIds(db.url, c.shows.listing) : await getIds(db.url, 'Wide', c.shows.get);
  expect(await cardIds(page)).toEqual(expected);
  expectQuiet();
  await page.close();
}

// ---------------------------------------------------------------------------
// Every property of a filtered and sorted page, as cards, as a table and as CSV

/** A value as one cell of the table and of the CSV: text as it is, nested values as compact JSON. */
function cell(value: unknown): string {
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
}

export async function checkWidePage(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Wide');
  const listed = (await call(db.url, 'GET', `/v1/objects?class=Wide&limit=${WIDE_COUNT}`)) as { objects: { id: string; properties: Json }[] };
  const stored = new Map(listed.objects.map((o) => [o.id, o.properties]));
  await perform(page, { filter: 'add' });
  await page.getByRole('combobox', { name: 'Sort by' }).selectOption('rank');
  await page.getByRole('combobox', { name: 'Order' }).selectOption('desc');
  await perform(page, { limit: '25' });
  const since = await db.lastSeq();
  await perform(page, { press: 'Search' });
  const expected = await getIds(db.url, 'Wide', `${WHERE}, sort: [{path: ["rank"], order: desc}], limit: 25`);
  await expect.poll(() => cardIds(page)).toEqual(expected);
  const get = asked(await db.requests(since))[0];
  expect(get).toBe(`Get Wide(${WHERE}, limit: 25, sort: [{path: ["rank"], order: desc}])`);

  // Cards: each holds every stored property, as the listing gives it, and offers copy, edit and delete.
  const shown = await page.locator('.object-pre').evaluateAll((pres) => pres.map((p) => JSON.parse(p.textContent!) as Json));
  expect(shown.map(({ _additional, ...properties }) => [(_additional as { id: string }).id, properties])).toEqual(
    expected.map((id) => [id, stored.get(id)]),
  );
  const first = page.locator('.object-card').first();
  for (const name of ['Copy object ID', '✎ Edit', '✕ Delete']) expect([name, await first.getByRole('button', { name }).isEnabled()]).toEqual([name, true]);

  // The current result as CSV: every column filled as the listing's values.
  const { text } = await exportFile(page, 'Current result', 'CSV');
  const rows = Papa.parse<string[]>(text.replace(/^\uFEFF/, ''), { newline: '\r\n', skipEmptyLines: true }).data;
  const expectedRows = expected.map((id) => [id, ...WIDE_COLUMNS.map((name) => cell(stored.get(id)![name]))]);
  expect(rows).toEqual([['id', ...WIDE_COLUMNS], ...expectedRows]);

  // The table: the same cells.
  await page.getByRole('radio', { name: 'Table' }).check();
  await expect.poll(() => page.locator('.object-table thead th').allTextContents()).toEqual(['id', ...WIDE_COLUMNS]);
  const drawn = await page.locator('.object-table tbody tr:not(.table-spacer)').evaluateAll((trs) =>
    trs.map((tr) => [Number(tr.getAttribute('aria-rowindex')) - 2, [...tr.querySelectorAll('td')].map((td) => td.textContent)] as const),
  );
  expect(drawn.length).toBeGreaterThan(10);
  for (const [index, cells] of drawn) expect(cells).toEqual(expectedRows[index]);

  // Editing a search result saves its properties and shows them.
  await page.getByRole('radio', { name: 'Cards' }).check();
  const target = page.locator('.object-card').first();
  await target.getByRole('button', { name: '✎ Edit' }).click();
  const editSince = await db.lastSeq();
  await fillEditor(target.getByRole('textbox'), '{"title": "Edited"}');
  await target.getByRole('button', { name: '✓ Save' }).click();
  await target.getByRole('button', { name: '✎ Edit' }).waitFor();
  expect(asked(await db.requests(editSince))).toEqual([`PATCH /v1/objects/Wide/${expected[0]}`]);
  expect(JSON.parse((await target.locator('.object-pre').textContent())!).title).toBe('Edited');
  const saved = (await call(db.url, 'GET', `/v1/objects/Wide/${expected[0]}`)) as { properties: Json };
  expect(saved.properties).toEqual({ ...stored.get(expected[0]!), title: 'Edited' });
  expectQuiet();
  await page.close();
}

// ---------------------------------------------------------------------------
// The result window and the dot collection

export async function checkResultWindow(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Many');
  await page.getByRole('radio', { name: 'Table' }).check();
  await perform(page, { limit: '10000' });
  await page.getByRole('combobox', { name: 'Sort by' }).selectOption('n');
  const since = await db.lastSeq();
  await perform(page, { press: 'Search' });
  await expect.poll(() => range(page), { timeout: 30_000 }).toBe(`1–10000 of ${MANY_COUNT}`);
  expect(await page.getByRole('button', { name: 'Next', exact: true }).isDisabled()).toBe(true);
  expect(await page.locator('.pager-note').textContent()).toBe(
    'The server returns only the first 10,000 results of a filtered, sorted or searched list (its QUERY_MAXIMUM_RESULTS): narrow the filter or the search to reach the others.',
  );
  expect(asked(await db.requests(since))).toEqual(['Get Many(limit: 10000, sort: [{path: ["n"], order: asc}])', 'Count Many']);
  expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
  expectQuiet();
  await page.close();
}

export async function checkDotSearch(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Dotted');
  await page.getByRole('radio', { name: 'Semantic' }).check();
  await page.getByRole('textbox', { name: 'Search query' }).fill('robots');
  expect(await page.getByRole('combobox', { name: 'Certainty' }).count()).toBe(0);
  for (const [distance, argument] of [
    ['', 'nearText: {concepts: ["robots"]}'],
    ['0', 'nearText: {concepts: ["robots"], distance: 0}'],
  ] as const) {
    await page.getByRole('textbox', { name: 'Max distance' }).fill(distance);
    const since = await db.lastSeq();
    await perform(page, { press: 'Search' });
    const get = asked(await db.requests(since)).find((line) => line.startsWith('Get'));
    expect(get).toBe(`Get Dotted(${argument}, limit: 10)`);
    const expected = await getIds(db.url, 'Dotted', `${argument}, limit: 10`);
    expect([distance, expected.length > 0]).toEqual([distance, true]);
    await expect.poll(() => cardIds(page)).toEqual(expected);
    expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
  }
  expectQuiet();
  await page.close();
}
