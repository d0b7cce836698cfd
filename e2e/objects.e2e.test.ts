// The Objects view against the sandbox: listing, the three searches, and the cards' copy, edit and delete.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, editorText, fillEditor, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
const errorLine = (page: Page) => page.locator('.objects-view > .error-message').textContent();

async function openObjects(collection = 'Article') {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  await opened.page.locator('.object-card').first().waitFor();
  return opened;
}

/** The GraphQL answer of the sandbox itself, for comparing rankings. */
async function sandboxSearch(query: string): Promise<string[]> {
  const reply = await fetch(`${sandbox.url}/v1/graphql`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ query }) });
  const body = (await reply.json()) as { data: { Get: Record<string, { _additional: { id: string } }[]> } };
  return Object.values(body.data.Get)[0]!.map((o) => o._additional.id);
}

async function search(page: Page, mode: string, text: string) {
  await page.getByRole('radio', { name: mode }).check();
  await page.getByRole('textbox', { name: 'Search query' }).fill(text);
  const since = await lastRequestSeq(sandbox);
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await expect.poll(async () => (await sandboxRequests(sandbox, since)).some((r) => r.method === 'POST' && r.path === '/v1/graphql')).toBe(true);
  await page.getByRole('button', { name: 'Search', exact: true }).waitFor();
  return (await sandboxRequests(sandbox, since)).find((r) => r.method === 'POST' && r.path === '/v1/graphql')!;
}

describe('listing and search', () => {
  test('the Objects tab lists objects with their ids, and lists again each time it is chosen', async () => {
    const since = await lastRequestSeq(sandbox);
    const { page, expectQuiet } = await openObjects();
    const ids = await cardIds(page);
    expect(ids).toHaveLength(10);
    expect(ids).toEqual([...ids].sort());
    await page.getByRole('combobox', { name: 'Limit' }).selectOption('5');
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => cardIds(page)).toHaveLength(5);
    const listings = (await sandboxRequests(sandbox, since)).filter((r) => r.path === '/v1/objects').map((r) => r.query);
    expect(listings).toEqual(['class=Article&limit=10', 'class=Article&limit=5']);
    expect(await page.getByText('Clear').count()).toBe(1);
    await page.getByRole('button', { name: 'Clear' }).click();
    expect(await page.locator('.json-list .empty-state').textContent()).toBe('Click Search to browse objects.');
    expectQuiet();
    await page.close();
  });

  test('keyword search sends the bm25 query and shows the hits in BM25 order, with their ids and the actions of a listed object', async () => {
    const { page, expectQuiet } = await openObjects();
    const request = await search(page, 'Keyword', 'robot "factory"');
    const query = JSON.parse(request.body).query as string;
    expect(query.split('\n')[2]).toBe('    Article(bm25: {query: "robot \\"factory\\""}, limit: 10) {');
    expect(query).toContain('      _additional { id distance score }');
    const expected = await sandboxSearch(query);
    expect(expected.length).toBeGreaterThan(1);
    await expect.poll(() => cardIds(page)).toEqual(expected);
    const shown = await page.locator('.object-pre').evaluateAll((pres) => pres.map((p) => JSON.parse(p.textContent!)._additional.id));
    expect(shown).toEqual(expected);
    const card = page.locator('.object-card').first();
    for (const name of ['Copy object ID', '✎ Edit', '✕ Delete']) expect([name, await card.getByRole('button', { name }).isEnabled()]).toEqual([name, true]);
    expectQuiet();
    await page.close();
  });

  test('semantic and hybrid searches on the vectorized collection', async () => {
    const { page, expectQuiet } = await openObjects();
    await page.getByRole('radio', { name: 'Semantic' }).check();
    await page.getByRole('combobox', { name: 'Certainty' }).selectOption('0.65');
    const semantic = await search(page, 'Semantic', 'bread and soup');
    expect(JSON.parse(semantic.body).query).toContain('Article(nearText: {concepts: ["bread and soup"], certainty: 0.65}, limit: 10) {');
    await expect.poll(async () => (await cardIds(page)).length).toBeGreaterThan(0);
    const first = JSON.parse((await page.locator('.object-pre').first().textContent())!);
    expect(first.category).toBe('cooking');
    expect(first._additional.distance).toBeGreaterThan(0);

    const hybrid = await search(page, 'Hybrid', 'robots');
    expect(JSON.parse(hybrid.body).query).toContain('Article(hybrid: {query: "robots", alpha: 0.5}, limit: 10) {');
    await expect.poll(async () => (await cardIds(page)).length).toBe(10);
    expect(JSON.parse((await page.locator('.object-pre').first().textContent())!).category).toBe('robots');
    expectQuiet();
    await page.close();
  });

  test('a collection without a vectorizer falls back to Browse; a vectorized one restores the choice', async () => {
    const { page, expectQuiet } = await openObjects();
    await page.getByRole('radio', { name: 'Semantic' }).check();
    await page.getByRole('button', { name: /^Product/ }).click();
    expect(await page.locator('.search-mode-chip.active').textContent()).toBe('Browse');
    for (const mode of ['Semantic', 'Hybrid']) {
      expect(await page.getByRole('radio', { name: mode }).isDisabled()).toBe(true);
      expect(await page.locator('.search-mode-chip', { hasText: mode }).getAttribute('title')).toBe(`${mode} search requires a vectorizer. This class uses none.`);
    }
    expect(await page.getByRole('textbox', { name: 'Search query' }).count()).toBe(0);
    expect(await page.getByRole('combobox', { name: 'Certainty' }).count()).toBe(0);
    // Keyword stays available.
    expect(await page.getByRole('radio', { name: 'Keyword' }).isDisabled()).toBe(false);
    await page.getByRole('button', { name: /^Movie/ }).click();
    expect(await page.locator('.search-mode-chip.active').textContent()).toBe('Semantic');
    expectQuiet();
    await page.close();
  });

  test('a reply with errors shows its compact JSON; a blank query keeps Search disabled', async () => {
    const { page, expectQuiet } = await openObjects();
    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('   ');
    expect(await page.getByRole('button', { name: 'Search', exact: true }).isDisabled()).toBe(true);
    await fetch(`${sandbox.url}/__sandbox/faults`, {
      method: 'POST',
      body: JSON.stringify({ method: 'POST', path: '/v1/graphql', status: 200, contentType: 'application/json', body: '{"data":null,"errors":[{"message":"boom", "path":null}]}' }),
    });
    await page.getByRole('textbox', { name: 'Search query' }).fill('x');
    await page.getByRole('textbox', { name: 'Search query' }).press('Enter');
    await expect.poll(() => errorLine(page)).toBe('[{"message":"boom","path":null}]');
    expect(await cardIds(page)).toEqual([]);
    expectQuiet();
    await page.close();
  });
});

describe('collections with geo coordinates, phone numbers and blobs', () => {
  test('keyword and hybrid searches ask for the sub-fields and return results', async () => {
    const post = (path: string, body: unknown) =>
      fetch(`${sandbox.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    expect((await post('/v1/schema', {
      class: 'Place',
      vectorizer: 'text2vec-transformers',
      properties: [
        { name: 'name', dataType: ['text'] },
        { name: 'location', dataType: ['geoCoordinates'] },
        { name: 'phone', dataType: ['phoneNumber'] },
        { name: 'image', dataType: ['blob'] },
      ],
    })).status).toBe(200);
    const places = ['harbour office', 'harbour museum', 'city library'].map((name, i) => ({
      class: 'Place',
      properties: { name, location: { latitude: 52.37 + i / 100, longitude: 4.9 }, phone: { input: `+31 20 555 000${i}` }, image: Buffer.from(name).toString('base64') },
    }));
    expect((await post('/v1/batch/objects', { objects: places })).status).toBe(200);

    const { page, expectQuiet } = await openObjects('Place');
    for (const mode of ['Keyword', 'Hybrid']) {
      const request = await search(page, mode, 'harbour');
      const query = JSON.parse(request.body).query as string;
      expect(query.split('\n').slice(3, 7)).toEqual([
        '      name',
        '      location { latitude longitude }',
        '      phone { input internationalFormatted nationalFormatted national valid countryCode defaultCountry }',
        '      image',
      ]);
      await expect.poll(async () => (await cardIds(page)).length).toBeGreaterThan(1);
      expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
      const first = JSON.parse((await page.locator('.object-pre').first().textContent())!);
      expect(first.name).toMatch(/^harbour/);
      expect(first.location.longitude).toBe(4.9);
      expect(first.phone.input).toMatch(/^\+31 20 555/);
    }
    expectQuiet();
    await page.close();
  });
});

describe('object cards', () => {
  test('edit and save sends exactly the edited properties and updates the card in place', async () => {
    const { page, expectQuiet } = await openObjects('Product');
    const card = page.locator('.object-card').first();
    const id = (await card.locator('.object-id').textContent())!;
    await card.getByRole('button', { name: '✎ Edit' }).click();
    const box = card.getByRole('textbox');
    const before = JSON.parse(await editorText(box));
    expect(Object.keys(before)).toContain('price');

    await fillEditor(box, '{ not json');
    const since = await lastRequestSeq(sandbox);
    await card.getByRole('button', { name: '✓ Save' }).click();
    await expect.poll(() => card.locator('.error-message').textContent()).toMatch(/JSON/);
    expect((await sandboxRequests(sandbox, since)).filter((r) => r.method === 'PATCH')).toEqual([]);

    await fillEditor(box, '{"price": 1.5, "note": "added"}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    const patches = (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'PATCH');
    expect(patches.map((r) => [r.path, r.body, r.headers['content-type']])).toEqual([
      [`/v1/objects/Product/${id}`, '{"properties":{"price":1.5,"note":"added"}}', 'application/json'],
    ]);
    const shown = JSON.parse((await card.locator('.object-pre').textContent())!).properties;
    expect(shown.price).toBe(1.5);
    expect(Object.keys(shown)).toEqual([...Object.keys(before), 'note']);
    expectQuiet();
    await page.close();
  });

  test('delete asks first, removes the card, and a refused delete keeps the confirmation', async () => {
    const { page, expectQuiet } = await openObjects();
    const ids = await cardIds(page);
    const card = (id: string) => page.locator('.object-card', { has: page.locator('.object-id', { hasText: id }) });

    await fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method: 'DELETE', status: 500, reason: 'Internal Server Error' }) });
    await card(ids[0]!).getByRole('button', { name: '✕ Delete' }).click();
    await card(ids[0]!).getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(() => errorLine(page)).toBe('Weaviate returned 500 Internal Server Error');
    expect(await card(ids[0]!).getByRole('button', { name: '⚠ Confirm delete' }).isEnabled()).toBe(true);

    await card(ids[0]!).getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(() => cardIds(page)).toEqual(ids.slice(1));
    // The earlier error line stays until the next listing or search.
    expect(await errorLine(page)).toBe('Weaviate returned 500 Internal Server Error');
    const gone = await fetch(`${sandbox.url}/v1/objects/Article/${ids[0]}`);
    expect(gone.status).toBe(404);
    expectQuiet(/500/);
    await page.close();
  });

  test('copy puts the id on the clipboard; each copy runs its own 1500 ms timer', async () => {
    const context = await browser.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
    cleanup.add(context);
    const { page, expectQuiet } = await openWorkbench(context, ui.url);
    await page.clock.install();
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Article/ }).click();
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').nth(1).waitFor();
    const [first, second] = (await cardIds(page)).slice(0, 2) as [string, string];
    const cards = page.locator('.object-card');
    // Time moves only when the test says so, however long each step takes on a busy machine.
    await page.clock.pauseAt(Date.now() + 1000);

    await cards.nth(0).getByRole('button', { name: 'Copy object ID' }).click();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(first);
    expect(await cards.nth(0).getByRole('button', { name: 'ID copied' }).getAttribute('title')).toBe('Copied!');
    await page.clock.runFor(1000);
    await cards.nth(1).getByRole('button', { name: 'Copy object ID' }).click();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(second);
    await cards.nth(1).getByRole('button', { name: 'ID copied' }).waitFor();
    expect(await cards.nth(0).getByRole('button', { name: 'Copy object ID' }).count()).toBe(1);
    // The first copy's timer ends at 1500 ms and clears the mark of the second copy too.
    await page.clock.runFor(600);
    expect(await cards.nth(1).getByRole('button', { name: 'Copy object ID' }).count()).toBe(1);
    expectQuiet();
    await context.close();
  });

  test('a clipboard that refuses the id shows the failure instead of "Copied!"', async () => {
    const context = await browser.browser.newContext();
    cleanup.add(context);
    // The browser's refusal, as a page without clipboard access gets it.
    await context.addInitScript(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    const { page, expectQuiet } = await openWorkbench(context, ui.url);
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Article/ }).click();
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').first().getByRole('button', { name: 'Copy object ID' }).click();
    await expect.poll(() => errorLine(page)).toBe('Could not copy the ID: the clipboard refused it.');
    expect(await page.getByRole('button', { name: 'ID copied' }).count()).toBe(0);
    expectQuiet();
    await context.close();
  });

  test('odd listing replies: a wrong shape gives a clear message, odd members render without errors', async () => {
    const { page, expectQuiet } = await openObjects();
    const fault = (body: string) =>
      fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method: 'GET', path: '/v1/objects', status: 200, contentType: 'application/json', body }) });
    await fault('{"objects":{"not":"a list"}}');
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => errorLine(page)).toBe('Unexpected reply from Weaviate: the listing\'s "objects" is not a list.');
    await fault('{"objects":[{"id":"a"},7,null]}');
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => errorLine(page)).toBe('Unexpected reply from Weaviate: listed object 2 is not a JSON object.');

    const long = 'x'.repeat(200_000);
    await fault(JSON.stringify({ objects: [
      { id: 'no-properties', class: 'Article' },
      { id: 'every-type', properties: { s: long, n: -1.5e-7, b: false, z: null, a: [1, 'two', [3]], o: { deep: { deeper: true } } } },
      { properties: { orphan: true } },
    ] }));
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => cardIds(page)).toEqual(['no-properties', 'every-type', '#3']);
    await page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }).click();
    expect(await editorText(page.locator('.object-edit-textarea').getByRole('textbox'))).toBe('{}');
    // The page still answers input at once after drawing the long line.
    await page.getByRole('searchbox', { name: 'Search collections' }).fill('Mov');
    expect(await page.locator('.class-tree .class-item-name').allTextContents()).toEqual(['Movie']);
    expectQuiet();
    await page.close();
  });

  test('each card keeps its own edit, save, confirmation and busy state', async () => {
    const { page, expectQuiet } = await openObjects();
    const [a, b, c, d] = await cardIds(page);
    const card = (id: string) => page.getByRole('article', { name: `Object ${id}` });
    const slow = (method: string, id: string, extra: Record<string, unknown> = {}) =>
      fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method, path: `/v1/objects/Article/${id}`, delayMs: 1500, ...extra }) });

    // A's save finishes while B's edit box is open: B keeps its box and its typed text.
    await slow('PATCH', a!);
    await card(a!).getByRole('button', { name: '✎ Edit' }).click();
    await fillEditor(card(a!).getByRole('textbox'), '{"title": "Saved slowly"}');
    const saved = page.waitForResponse((r) => r.request().method() === 'PATCH');
    await card(a!).getByRole('button', { name: '✓ Save' }).click();
    await card(b!).getByRole('button', { name: '✎ Edit' }).click();
    await fillEditor(card(b!).getByRole('textbox'), '{"title": "Typed in B"}');
    await (await saved).finished();
    await expect.poll(() => card(a!).locator('.object-pre').textContent()).toContain('Saved slowly');
    expect(await editorText(card(b!).getByRole('textbox'))).toBe('{"title": "Typed in B"}');

    // A failed save of a card that is no longer open names its object above the list, not in B's box.
    await card(b!).getByRole('button', { name: 'Cancel' }).click();
    await slow('PATCH', c!, { status: 500, reason: 'Internal Server Error' });
    await card(c!).getByRole('button', { name: '✎ Edit' }).click();
    await card(c!).getByRole('button', { name: '✓ Save' }).click();
    await card(b!).getByRole('button', { name: '✎ Edit' }).click();
    await expect.poll(() => errorLine(page)).toBe(`Saving object ${c} failed: Weaviate returned 500 Internal Server Error`);
    expect(await card(b!).locator('.error-message').count()).toBe(0);
    await card(b!).getByRole('button', { name: 'Cancel' }).click();

    // While C's delete runs, D's confirmation is not busy, and it survives C's removal.
    await slow('DELETE', c!);
    await card(c!).getByRole('button', { name: '✕ Delete' }).click();
    await card(c!).getByRole('button', { name: '⚠ Confirm delete' }).click();
    await card(d!).getByRole('button', { name: '✕ Delete' }).click();
    expect(await card(d!).getByRole('button', { name: '⚠ Confirm delete' }).isEnabled()).toBe(true);
    await card(c!).waitFor({ state: 'detached' });
    expect(await card(d!).getByRole('button', { name: '⚠ Confirm delete' }).isEnabled()).toBe(true);
    expectQuiet(/500/);
    await page.close();
  });
});
