// Every view's database calls against two sandboxes: calls go to the connected database until Connect is
// pressed again, requests can be cancelled, stale replies are dropped, and odd replies give clear messages.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, startSandbox, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connect, connectLocal, fillEditor, isDetailsRequest, openWorkbench, setEndpoint } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
/** Database A, reached as 127.0.0.1. */
let a: Sandbox;
/** Database B, reached as localhost, so that the two hosts differ by name. */
let b: Sandbox;
let bUrl: string;

beforeAll(async () => {
  ({ ui, browser, sandbox: a } = await startFixtures(cleanup));
  b = cleanup.add(await startSandbox({ demo: true }));
  bUrl = b.url.replace('127.0.0.1', 'localhost');
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await resetSandbox(a);
  await resetSandbox(b);
});

async function fault(sandbox: Sandbox, spec: Record<string, unknown>) {
  const reply = await fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify(spec) });
  expect(reply.status).toBe(204);
}

/** The database requests a sandbox received after `since`, as "METHOD path". */
/** The requests of the views (the details asked after each connect left out). */
async function calls(sandbox: Sandbox, since = 0): Promise<string[]> {
  return (await sandboxRequests(sandbox, since)).filter((r) => r.method !== 'OPTIONS' && !isDetailsRequest(r)).map((r) => `${r.method} ${r.path}`);
}

const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();
const cardTexts = (page: Page) => page.locator('.object-card .object-pre').allTextContents();

/** Opens the GraphQL console and waits for its schema query (for completion), so that a fault set next meets the run. */
async function openConsole(page: Page) {
  const introspected = page.waitForResponse((r) => r.url().endsWith('/v1/graphql') && (r.request().postData() ?? '').includes('__schema'));
  await page.getByRole('tab', { name: 'GraphQL' }).click();
  await (await introspected).finished();
}

async function openObjects(page: Page, collection: string) {
  await page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await page.getByRole('tab', { name: 'Objects' }).click();
  await page.locator('.object-card').first().waitFor();
}

describe('the connected database', () => {
  test('after typing another address without Connect, every view still writes to the connected database; Connect applies it', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, a.url);
    await setEndpoint(page, bUrl);
    const note = page.locator('.not-applied-note');
    expect(await note.textContent()).toBe('Not applied: press Connect. Still connected to 127.0.0.1.');
    expect(await page.locator('.breadcrumb').textContent()).toMatch(/^127\.0\.0\.1 \/ weaviate \//);
    const since = await lastRequestSeq(a);

    // Object edit and delete.
    await openObjects(page, 'Article');
    const [first, second] = await cardIds(page);
    const card = page.getByRole('article', { name: `Object ${first}` });
    await card.getByRole('button', { name: '✎ Edit' }).click();
    await fillEditor(card.getByRole('textbox'), '{"title": "Edited on A"}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    await card.getByRole('button', { name: '✎ Edit' }).waitFor();
    const other = page.getByRole('article', { name: `Object ${second}` });
    await other.getByRole('button', { name: '✕ Delete' }).click();
    await other.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await other.waitFor({ state: 'detached' });

    // A batch insert from the editor and a CSV import that creates a collection.
    await page.getByRole('tab', { name: 'Insert' }).click();
    await fillEditor(page.getByRole('textbox', { name: 'JSON editor' }), '[{"title": "Inserted on A"}]');
    await page.getByRole('button', { name: 'Insert', exact: true }).click();
    await page.locator('.insert-result .summary-value').first().waitFor();
    await page.locator('.file-input input[type="file"]').setInputFiles({ name: 'birds.csv', mimeType: 'text/csv', buffer: Buffer.from('wingspan,song\n12,trill\n') });
    await page.locator('.import-notice').waitFor();

    // A collection delete: the dialog names the host it deletes from.
    await page.getByRole('button', { name: /^Movie/ }).click();
    await page.getByRole('tab', { name: 'Schema' }).click();
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    expect(await page.locator('.delete-modal-host').textContent()).toBe('Database: 127.0.0.1');
    await page.getByRole('textbox', { name: /to confirm/ }).fill('Movie');
    await page.locator('.delete-modal-confirm').click();
    await page.getByRole('tab', { name: 'Overview', selected: true }).waitFor();

    const sent = await calls(a, since);
    expect(sent).toEqual(expect.arrayContaining([
      expect.stringMatching(/^PATCH \/v1\/objects\/Article\//),
      expect.stringMatching(/^DELETE \/v1\/objects\/Article\//),
      'POST /v1/batch/objects',
      'POST /v1/schema',
      'DELETE /v1/schema/Movie',
      'GET /v1/schema',
    ]));
    expect(await calls(b)).toEqual([]);
    expect(await note.textContent()).toBe('Not applied: press Connect. Still connected to 127.0.0.1.');

    await connect(page);
    expect(await note.count()).toBe(0);
    expect(await page.locator('.breadcrumb').textContent()).toMatch(/^localhost \/ weaviate \//);
    await openObjects(page, 'Article');
    expect(await calls(b)).toEqual(['GET /v1/schema', 'GET /v1/objects']);
    expectQuiet();
    await page.close();
  });
});

describe('cancellation and stale replies', () => {
  test('Cancel ends a connect that gets no reply at once, and a later connect works', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await fault(a, { method: 'GET', path: '/v1/schema', hang: true });
    await setEndpoint(page, a.url);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Connecting...' }).waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Connect', exact: true }).and(page.locator(':enabled')).waitFor();
    expect(await page.locator('.connection-panel .error-message').count()).toBe(0);
    expect(await page.getByRole('status').first().textContent()).toBe('Idle');
    await connect(page);
    expect(await page.getByRole('status').first().textContent()).toBe('Connected');
    expectQuiet(/ERR_ABORTED|net::/);
    await page.close();
  });

  test('after 10 s without a reply the busy control says it is still waiting', async () => {
    const { page } = await openWorkbench(browser.context, ui.url);
    await page.clock.install();
    await fault(a, { method: 'GET', path: '/v1/schema', hang: true });
    await setEndpoint(page, a.url);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Connecting...' }).waitFor();
    expect(await page.locator('.still-waiting').count()).toBe(0);
    await page.clock.fastForward(10_500);
    expect(await page.locator('.connection-panel .still-waiting').textContent()).toBe('Still waiting for a reply…');
    await page.getByRole('button', { name: 'Cancel' }).click();
    expect(await page.locator('.still-waiting').count()).toBe(0);
    await page.close();
  });

  test('a search and a GraphQL run that get no reply can be cancelled; nothing changes and no error shows', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, a.url);
    await openObjects(page, 'Article');
    const before = await cardIds(page);
    await page.getByRole('radio', { name: 'Keyword' }).check();
    await page.getByRole('textbox', { name: 'Search query' }).fill('anything');
    await fault(a, { method: 'POST', path: '/v1/graphql', hang: true });
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.locator('.search-cancel-btn').click();
    await page.getByRole('button', { name: 'Search', exact: true }).and(page.locator(':enabled')).waitFor();
    expect(await page.locator('.objects-view > .error-message').count()).toBe(0);

    await openConsole(page);
    await fault(a, { method: 'POST', path: '/v1/graphql', hang: true });
    await page.getByRole('button', { name: 'Run query' }).click();
    await page.getByRole('button', { name: 'Running...' }).waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Run query' }).and(page.locator(':enabled')).waitFor();
    expect(await page.locator('#panel-graphql .error-message').count()).toBe(0);
    expect(await page.getByRole('region', { name: 'Query result' }).textContent()).toBe('Run a query to see results.');

    await page.getByRole('button', { name: 'Run query' }).click();
    await page.getByRole('button', { name: 'Run query' }).and(page.locator(':enabled')).waitFor();
    expect(await page.getByRole('region', { name: 'Query result' }).textContent()).toContain('"Get"');
    await page.getByRole('tab', { name: 'Objects' }).click();
    await expect.poll(() => cardIds(page)).toEqual(before);
    expectQuiet(/ERR_ABORTED|net::/);
    await page.close();
  });

  test('two searches where the first is delayed: the second\'s result stays and the busy mark follows it', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, a.url);
    await openObjects(page, 'Article');
    await page.getByRole('radio', { name: 'Keyword' }).check();
    const query = page.getByRole('textbox', { name: 'Search query' });
    await fault(a, { method: 'POST', path: '/v1/graphql', delayMs: 1500 });
    const delayed = page.waitForResponse((r) => r.url().endsWith('/v1/graphql') && (r.request().postData() ?? '').includes('zzzz'));
    await query.fill('zzzz-no-such-word');
    await query.press('Enter');
    await query.fill('robot');
    await query.press('Enter');
    await page.locator('.object-card').first().waitFor();
    const second = await cardTexts(page);
    expect(second.length).toBeGreaterThan(0);
    expect(await page.getByRole('button', { name: 'Search', exact: true }).isEnabled()).toBe(true);
    // The first search's reply (nothing found) arrives afterwards; once the page has read it, the list is unchanged.
    await (await delayed).finished();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    expect(await cardTexts(page)).toEqual(second);
    expect(await page.getByRole('button', { name: 'Search', exact: true }).isEnabled()).toBe(true);
    expectQuiet();
    await page.close();
  });
});

describe('replies of the wrong shape', () => {
  test.each([
    ['schema', { method: 'GET', path: '/v1/schema', body: '{"classes":{"Article":{}}}' }, '.connection-panel .error-message', 'Unexpected reply from Weaviate: the schema\'s "classes" is not a list.'],
    ['listing', { method: 'GET', path: '/v1/objects', body: '{"objects":"none"}' }, '.objects-view > .error-message', 'Unexpected reply from Weaviate: the listing\'s "objects" is not a list.'],
    ['GraphQL', { method: 'POST', path: '/v1/graphql', body: '[1,2]' }, '#panel-graphql .error-message', 'Unexpected reply from Weaviate: the GraphQL reply is not a JSON object.'],
  ])('a %s reply of the wrong shape gives a clear message and no console error', async (kind, spec, line, message) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    if (kind !== 'schema') await connectLocal(page, a.url);
    if (kind === 'GraphQL') await openConsole(page);
    await fault(a, { ...spec, status: 200, contentType: 'application/json' });
    if (kind === 'schema') await connectLocal(page, a.url);
    if (kind === 'listing') {
      await page.getByRole('tab', { name: 'Objects' }).click();
    }
    if (kind === 'GraphQL') {
      await page.getByRole('button', { name: 'Run query' }).click();
    }
    await page.locator(line).waitFor();
    expect(await page.locator(line).textContent()).toBe(message);
    expectQuiet();
    await page.close();
  });
});
