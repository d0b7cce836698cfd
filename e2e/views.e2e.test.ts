// The schema views in Chromium against the sandbox: the Overview, the Schema view, the collection deletion
// dialog and the Index view, with odd definitions and an accessibility scan.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, isDetailsRequest, openWorkbench, scanAccessibility } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const hook = (route: string, body: object) =>
  fetch(`${sandbox.url}/__sandbox/${route}`, { method: 'POST', body: JSON.stringify(body) }).then((r) => {
    if (!r.ok) throw new Error(`${route} answered ${r.status}`);
  });
/** The next `count` schema loads get this document instead of the sandbox's own schema. */
const serveSchema = (schema: unknown, count = 1) =>
  hook('faults', { method: 'GET', path: '/v1/schema', status: 200, body: JSON.stringify(schema), contentType: 'application/json', count });
const createCollection = async (definition: object) => {
  const reply = await fetch(`${sandbox.url}/v1/schema`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(definition) });
  if (!reply.ok) throw new Error(`creating ${JSON.stringify(definition)} answered ${reply.status}: ${await reply.text()}`);
};

const selectedTab = (page: Page) => page.getByRole('tab', { selected: true }).textContent();
const summary = (page: Page) =>
  page.locator('.content-panel .summary-card').evaluateAll((cards) =>
    cards.map((c) => [c.querySelector('.summary-label')!.textContent, c.querySelector('.summary-value')!.textContent]),
  );
/** The rows of a property table as text cells (the Field cell as name and description), header first. */
const tableRows = (scope: ReturnType<Page['locator']>) =>
  scope.locator('[role="row"]').evaluateAll((rows) =>
    rows.map((row) =>
      [...row.children].flatMap((cell) =>
        cell.classList.contains('field-cell') ? [...cell.children].map((part) => part.textContent ?? '') : [cell.textContent ?? ''],
      ),
    ),
  );

const ARTICLE_ROWS = [
  ['Field', 'Type', 'Tokenization', 'Filter', 'Search'],
  ['title', 'No description', 'text', 'word', 'On', 'On'],
  ['body', 'No description', 'text', 'word', 'On', 'On'],
  ['category', 'No description', 'text', 'field', 'On', 'On'],
  ['wordCount', 'No description', 'int', 'default', 'On', 'Off'],
  ['rating', 'No description', 'number', 'default', 'On', 'Off'],
  ['published', 'No description', 'boolean', 'default', 'On', 'Off'],
  ['publishedAt', 'No description', 'date', 'default', 'On', 'Off'],
  ['tags', 'No description', 'text[]', 'word', 'On', 'On'],
  ['author', 'No description', 'object', 'default', 'On', 'Off'],
];

describe('Overview and Schema', () => {
  test('the Overview of the demo schema: summary, one card per collection with its table; Open leads to Schema', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    expect(await summary(page)).toEqual([['Collections', '5'], ['Total properties', '40'], ['Endpoint', sandbox.url]]);
    const cards = page.locator('.overview-card');
    expect(await cards.locator('h2').allTextContents()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    expect(await cards.locator('.overview-card-description').allTextContents()).toEqual([
      'Short articles on assorted topics',
      'Films with plots, vectorized through the OpenAI module',
      'A catalogue without a vectorizer',
      'Recipes with one vector for the title and one for the instructions',
      'Support tickets kept apart per customer',
    ]);
    // The object counts join the chips once they have arrived.
    await expect.poll(() => cards.locator('.count-chip').count()).toBe(5);
    const chips = await cards.evaluateAll((list) => list.map((card) => [...card.querySelectorAll('.info-chip')].map((c) => c.textContent)));
    expect(chips).toEqual([
      ['text2vec-transformers', 'hnsw', '9 fields', '160 objects'],
      ['text2vec-openai', 'hnsw', '7 fields', '60 objects'],
      ['none', 'hnsw', '17 fields', '120 objects'],
      [
        'instructions_vector: text2vec-transformers, hnsw, cosine, no quantizer',
        'title_vector: text2vec-transformers, hnsw, cosine, no quantizer',
        '4 fields',
        '24 objects',
      ],
      ['none', 'hnsw', '3 fields', '20 objects · 1 inactive tenant not counted', 'acme: 12', 'globex: 8'],
    ]);
    expect(await tableRows(cards.first())).toEqual(ARTICLE_ROWS);
    // The Type column joins every data type; a list type and a reference-free object are shown as they are.
    expect((await tableRows(cards.nth(2))).slice(1, 4)).toEqual([
      ['name', 'No description', 'text', 'word', 'On', 'On'],
      ['sku', 'No description', 'uuid', 'default', 'On', 'Off'],
      ['price', 'No description', 'number', 'default', 'On', 'Off'],
    ]);
    // The rail's filter does not narrow the Overview.
    await page.getByRole('searchbox', { name: 'Search collections' }).fill('mov');
    expect(await cards.count()).toBe(5);

    await page.getByRole('button', { name: 'Open Movie' }).click();
    expect(await selectedTab(page)).toBe('Schema');
    expect(await page.locator('.breadcrumb').textContent()).toContain('/ Movie');
    expect(await summary(page)).toEqual([['Vectorizer', 'text2vec-openai'], ['Vector index', 'hnsw'], ['Replication', '1']]);
    expect((await tableRows(page.locator('.content-panel'))).map((row) => row[0])).toEqual(['Field', 'title', 'plot', 'genres', 'year', 'runtimeMinutes', 'released', 'cast']);
    expect(await page.locator('.danger-zone').textContent()).toBe('⚠ Danger ZonePermanently delete this collection and all its objects.🗑 Delete Collection');
    expectQuiet();
    await page.close();
  });

  test('a collection without properties: "0 fields" and "No properties." on the Overview, a bare header row on Schema', async () => {
    await serveSchema({ classes: [{ class: 'Bare', description: '', vectorizer: 'none', replicationConfig: { factor: 0 } }, { class: 'Listed', properties: [] }] });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    const cards = page.locator('.overview-card');
    for (const card of await cards.all()) {
      expect(await card.locator('.info-chip').nth(2).textContent()).toBe('0 fields');
      expect(await tableRows(card)).toEqual([['Field', 'Type', 'Tokenization', 'Filter', 'Search']]);
      expect(await card.locator('.empty-state').textContent()).toBe('No properties.');
    }
    expect(await cards.first().locator('.overview-card-description').textContent()).toBe('No description');
    expect(await cards.first().locator('.info-chip').allTextContents()).toEqual(['none', 'default index', '0 fields']);
    expect(await cards.nth(1).locator('.info-chip').allTextContents()).toEqual(['no vectorizer', 'default index', '0 fields']);

    await page.getByRole('button', { name: 'Open Bare' }).click();
    expect(await summary(page)).toEqual([['Vectorizer', 'none'], ['Vector index', 'default'], ['Replication', '0']]);
    expect(await tableRows(page.locator('.content-panel'))).toEqual([['Field', 'Type', 'Tokenization', 'Filter', 'Search']]);
    expect(await page.locator('.content-panel').getByText('No properties.').count()).toBe(0);
    expect(await page.locator('.header-subtitle').textContent()).toBe('Bare collection - 0 fields');
    await page.getByRole('button', { name: /^Listed/ }).click();
    expect(await summary(page)).toEqual([['Vectorizer', 'none'], ['Vector index', 'default'], ['Replication', 'default']]);
    expectQuiet();
    await page.close();
  });

  test('a schema of 700 collections: the first 300 cards come with the rail, the rest in later batches, in order', async () => {
    const names = Array.from({ length: 700 }, (_, i) => `Bulk${i}`);
    await serveSchema({ classes: names.map((name) => ({ class: name, properties: [{ name: 'title', dataType: ['text'] }] })) });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    // Count the cards in the frame in which the rail first lists every collection.
    const first = page.evaluate(`new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (document.querySelectorAll('.class-tree .class-item').length !== 700) return;
        observer.disconnect();
        resolve(document.querySelectorAll('.overview-card').length);
      });
      observer.observe(document.body, { childList: true, subtree: true });
    })`);
    await connectLocal(page, sandbox.url);
    expect(await first).toBe(300);
    // The later batches come a frame at a time, however long a frame takes on a busy machine.
    await expect.poll(() => page.locator('.overview-card').count(), { timeout: 30_000 }).toBe(700);
    expect(await page.locator('.overview-card h2').allTextContents()).toEqual(names);
    expect(await summary(page)).toEqual([['Collections', '700'], ['Total properties', '700'], ['Endpoint', sandbox.url]]);
    await expectQuiet();
  });
});

describe('the deletion dialog', () => {
  const dialog = (page: Page) => page.getByRole('dialog', { name: 'Delete Collection' });
  const confirmButton = (page: Page) => page.locator('.delete-modal-confirm');
  const field = (page: Page) => page.getByRole('textbox', { name: /to confirm/ });

  async function openDialog(page: Page, collection: string) {
    await page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    await dialog(page).waitFor();
  }

  test('the confirm button is enabled only for the exact name; Cancel and the backdrop close it and empty the field', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await openDialog(page, 'Movie');
    expect(await dialog(page).locator('h2').textContent()).toBe('Delete Collection');
    expect(await dialog(page).locator('p').first().textContent()).toBe('This will permanently delete Movie and all its objects. This action cannot be undone.');
    expect(await dialog(page).locator('p').first().locator('strong').textContent()).toBe('Movie');
    expect(await dialog(page).locator('.delete-modal-host').textContent()).toBe('Database: 127.0.0.1');
    expect(await dialog(page).locator('label code').textContent()).toBe('Movie');
    // The field has the focus and the collection name as its placeholder.
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('delete-modal-field');
    expect(await field(page).getAttribute('placeholder')).toBe('Movie');

    for (const [typed, enabled] of [['', false], ['movie', false], ['MOVIE', false], [' Movie', false], ['Movie ', false], ['Movi', false], ['Movie', true]] as const) {
      await field(page).fill(typed);
      expect([typed, await confirmButton(page).isEnabled()]).toEqual([typed, enabled]);
    }
    expect(await confirmButton(page).textContent()).toBe('🗑 Delete Collection');
    // The page behind the dialog takes no focus.
    expect(await page.locator('.compass-shell').getAttribute('inert')).toBe('');

    await page.getByRole('button', { name: 'Cancel' }).click();
    expect(await dialog(page).count()).toBe(0);
    expect(await page.locator('.compass-shell').getAttribute('inert')).toBeNull();
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    expect(await field(page).inputValue()).toBe('');

    // A click inside the box, also one that ends on the backdrop, leaves it open; a click on the backdrop closes it.
    await field(page).fill('Movie');
    await dialog(page).locator('p').first().click();
    const box = (await field(page).boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    expect(await dialog(page).count()).toBe(1);
    // Escape closes nothing.
    await page.keyboard.press('Escape');
    expect(await dialog(page).count()).toBe(1);
    await page.locator('.delete-modal-overlay').click({ position: { x: 5, y: 5 } });
    expect(await dialog(page).count()).toBe(0);
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    expect(await field(page).inputValue()).toBe('');
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('delete-modal-field');
    // Nothing was deleted.
    expect((await sandboxRequests(sandbox)).filter((r) => r.method === 'DELETE')).toEqual([]);
    expectQuiet();
    await page.close();
  });

  test('a refusal shows in the dialog; a retry deletes, connects again and lands on Overview', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await openDialog(page, 'Movie');
    await field(page).fill('Movie');
    await hook('faults', { method: 'DELETE', path: '/v1/schema/Movie', status: 500 });
    await confirmButton(page).click();
    await expect.poll(() => dialog(page).locator('.error-message').textContent()).toBe('Weaviate returned 500 Internal Server Error');
    expect(await field(page).inputValue()).toBe('Movie');
    expect(await confirmButton(page).textContent()).toBe('🗑 Delete Collection');
    expect(await page.locator('.connection-panel .error-message').count()).toBe(0);

    // While the deletion runs the button reads "Deleting..." and is disabled.
    await hook('faults', { method: 'DELETE', path: '/v1/schema/Movie', delayMs: 600 });
    const since = await lastRequestSeq(sandbox);
    await confirmButton(page).click();
    expect(await confirmButton(page).textContent()).toBe('Deleting...');
    expect(await confirmButton(page).isDisabled()).toBe(true);
    await dialog(page).waitFor({ state: 'detached' });
    await expect.poll(() => selectedTab(page)).toBe('Overview');
    expect(await page.locator('.overview-card h2').allTextContents()).toEqual(['Article', 'Product', 'Recipe', 'Ticket']);
    expect(await page.locator('.breadcrumb').textContent()).toContain('/ Article');
    const requests = (await sandboxRequests(sandbox, since)).filter((r) => r.method !== 'OPTIONS' && !isDetailsRequest(r)).map((r) => `${r.method} ${r.path}`);
    expect(requests).toEqual(['DELETE /v1/schema/Movie', 'GET /v1/schema']);
    // Reopening shows no stale error.
    await openDialog(page, 'Article');
    expect(await dialog(page).locator('.error-message').count()).toBe(0);
    expectQuiet(/500/);
    await page.close();
  });

  test('the name goes into the path as one percent-encoded component', async () => {
    const odd = { classes: [{ class: 'A b/../c?d#e%' }, { class: 'Other' }] };
    await serveSchema(odd, 2);
    await hook('faults', { method: 'DELETE', path: '/v1/schema/*', status: 200 });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    const since = await lastRequestSeq(sandbox);
    await page.getByRole('button', { name: 'Open A b/../c?d#e%' }).click();
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    await field(page).fill('A b/../c?d#e%');
    await confirmButton(page).click();
    await dialog(page).waitFor({ state: 'detached' });
    const deleted = (await sandboxRequests(sandbox, since)).find((r) => r.method === 'DELETE')!;
    expect([deleted.path, deleted.query]).toEqual(['/v1/schema/A%20b%2F..%2Fc%3Fd%23e%25', '']);
    expectQuiet();
    await page.close();
  });

  test('deleting the last collection ends on the no-classes line', async () => {
    await hook('reset', { demo: false });
    await createCollection({ class: 'Solo', properties: [{ name: 'title', dataType: ['text'] }] });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await openDialog(page, 'Solo');
    await field(page).fill('Solo');
    await confirmButton(page).click();
    await expect.poll(() => page.getByRole('tabpanel').textContent()).toBe('Connected, but no classes are defined in this Weaviate instance yet.');
    expect(await selectedTab(page)).toBe('Overview');
    expect(await dialog(page).count()).toBe(0);
    expectQuiet();
    await page.close();
  });
});

describe('the Index view', () => {
  test('a collection with a pq-enabled vector index', async () => {
    await createCollection({
      class: 'Quantized',
      vectorIndexConfig: { distance: 'dot', efConstruction: 256, pq: { enabled: true }, bq: { enabled: false } },
      invertedIndexConfig: { bm25: { b: 1, k1: 2.5 }, indexTimestamps: true },
      properties: [
        { name: 'title', dataType: ['text'], description: 'The title' },
        { name: 'year', dataType: ['int'], indexFilterable: false, indexRangeFilters: true },
      ],
    });
    const stored = ((await (await fetch(`${sandbox.url}/v1/schema/Quantized`)).json()) as Record<string, unknown>);
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Quantized/ }).click();
    await page.getByRole('tab', { name: 'Index' }).click();

    expect(await summary(page)).toEqual([['Vector index', 'hnsw'], ['Distance', 'dot'], ['Property indexes', '1/2']]);
    const tiles = (section: string) =>
      page.getByRole('region', { name: section, exact: true }).locator('.kv-item').evaluateAll((items) => items.map((i) => [i.querySelector('dt')!.textContent, i.querySelector('dd')!.textContent]));
    expect(await tiles('Vector index configuration')).toEqual([
      ['Type', 'hnsw'], ['Distance metric', 'dot'], ['Quantizer', 'PQ'], ['Filter strategy', 'acorn'], ['ef construction', '256'], ['Max connections', '32'],
    ]);
    expect(await tiles('Inverted index configuration')).toEqual([
      ['BM25 b', '1'], ['BM25 k1', '2.5'], ['Null state', 'Off'], ['Property length', 'Off'], ['Timestamps', 'On'], ['Stopwords', 'en'],
    ]);
    // The configuration blocks show the members in the order the server sent them.
    expect(await page.getByRole('region', { name: 'Vector index configuration as JSON' }).textContent()).toBe(JSON.stringify(stored.vectorIndexConfig, null, 2));
    expect(await page.getByRole('region', { name: 'Inverted index configuration as JSON' }).textContent()).toBe(JSON.stringify(stored.invertedIndexConfig, null, 2));

    const table = page.locator('.index-property-table');
    expect(await tableRows(table)).toEqual([
      ['Field', 'Type', 'Tokenization', 'Filter', 'Search', 'Range'],
      ['title', 'The title', 'text', 'word', 'On', 'On', 'Off'],
      ['year', 'No description', 'int', 'default', 'Off', 'Off', 'On'],
    ]);
    expect(await table.locator('.flag-badge').evaluateAll((badges) => badges.map((b) => b.className))).toEqual([
      'flag-badge on', 'flag-badge on', 'flag-badge off', 'flag-badge off', 'flag-badge off', 'flag-badge on',
    ]);
    expect(await page.locator('.reference-grid dt').allTextContents()).toEqual(['HNSW', 'Flat', 'Dynamic', 'Range filters']);

    const sketch = (await page.getByRole('region', { name: 'Code sketch' }).textContent())!.split('\n');
    expect(sketch.slice(0, 5)).toEqual([
      'await client.collections.create({',
      "  name: 'Quantized',",
      '  vectorizers: vectors.none({',
      '    vectorIndexConfig: configure.vectorIndex.hnsw({',
      "      distanceMetric: 'dot',",
    ]);
    expect(sketch.slice(9, 15)).toEqual(['      b: 1,', '      k1: 2.5,', '    },', '    indexNullState: false,', '    indexPropertyLength: false,', '    indexTimestamps: true,']);
    expect(sketch.slice(17, -2)).toEqual([
      '    {', "      name: 'title',", '      dataType: dataType.TEXT,', '      indexFilterable: true,', '      indexSearchable: true,', '      indexRangeFilters: false,', '    },',
      '    {', "      name: 'year',", '      dataType: dataType.INT,', '      indexFilterable: false,', '      indexSearchable: false,', '      indexRangeFilters: true,', '    }',
    ]);

    // Selecting another collection from the Index view stays there and follows it.
    await page.getByRole('button', { name: /^Product/ }).click();
    expect(await selectedTab(page)).toBe('Index');
    expect(await summary(page)).toEqual([['Vector index', 'hnsw'], ['Distance', 'dot'], ['Property indexes', '17/17']]);
    expect((await page.getByRole('region', { name: 'Code sketch' }).textContent())!.split('\n')[1]).toBe("  name: 'Product',");
    expectQuiet();
    await page.close();
  });
});

describe('bad input', () => {
  const ODD = {
    classes: [
      {
        class: 'Odd',
        description: 42,
        vectorizer: { module: 'x' },
        vectorIndexType: 7,
        vectorIndexConfig: [1, 2],
        invertedIndexConfig: { bm25: 'fast', stopwords: [], indexTimestamps: 'yes' },
        replicationConfig: 'three',
        properties: { title: { dataType: ['text'] } },
      },
      {
        class: 'Weird',
        vectorIndexConfig: { distance: '', pq: { enabled: 'true' }, efConstruction: { nested: [1] } },
        properties: [null, 'title', { name: 5, description: ['x'], dataType: 'text', tokenization: { a: 1 }, indexFilterable: 'no', indexRangeFilters: 0 }],
      },
    ],
  };

  test('definitions with members of unexpected kinds render with fallbacks and no console error', async () => {
    await serveSchema(ODD);
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    const cards = page.locator('.overview-card');
    expect(await cards.first().locator('.overview-card-description').textContent()).toBe('42');
    expect(await cards.first().locator('.info-chip').allTextContents()).toEqual(['no vectorizer', '7', '0 fields']);
    expect(await cards.nth(1).locator('.info-chip').allTextContents()).toEqual(['no vectorizer', 'default index', '3 fields']);
    expect((await tableRows(cards.nth(1))).slice(1)).toEqual([
      ['', 'No description', 'unknown', 'default', 'On', 'On'],
      ['', 'No description', 'unknown', 'default', 'On', 'On'],
      ['5', 'No description', 'unknown', 'default', 'On', 'On'],
    ]);

    await page.getByRole('button', { name: 'Open Odd' }).click();
    expect(await summary(page)).toEqual([['Vectorizer', 'none'], ['Vector index', '7'], ['Replication', 'default']]);
    await page.getByRole('tab', { name: 'Index' }).click();
    expect(await summary(page)).toEqual([['Vector index', '7'], ['Distance', 'default'], ['Property indexes', '0/0']]);
    expect(await page.locator('.kv-item dd').allTextContents()).toEqual([
      '7', 'default', 'none', 'default', 'default', 'default',
      '0.75', '1.2', 'Off', 'Off', 'On', 'default',
      'Default for larger datasets and high-throughput vector search.',
      'Useful for smaller datasets or multi-tenant patterns.',
      'Useful when collections grow over time and need adaptive indexing.',
      'Enable only for numeric/date fields that need greater-than or less-than queries.',
    ]);
    expect(await page.getByRole('region', { name: 'Vector index configuration as JSON' }).textContent()).toBe('[\n  1,\n  2\n]');

    await page.getByRole('button', { name: /^Weird/ }).click();
    expect(await summary(page)).toEqual([['Vector index', 'hnsw'], ['Distance', ''], ['Property indexes', '3/3']]);
    expect(await page.locator('.kv-item dd').first().textContent()).toBe('hnsw');
    expect((await page.locator('.kv-item dd').allTextContents()).slice(1, 6)).toEqual(['default', 'none', 'default', '{"nested":[1]}', 'default']);
    expect((await tableRows(page.locator('.index-property-table'))).at(-1)).toEqual(['5', 'No description', 'unknown', 'default', 'On', 'On', 'Off']);
    for (const view of ['Schema', 'GraphQL', 'Raw']) {
      await page.getByRole('tab', { name: view }).click();
      expect(await selectedTab(page)).toBe(view);
    }
    expect(JSON.parse((await page.locator('.raw-schema').textContent())!)).toEqual(ODD.classes[1]);
    expectQuiet();
    await page.close();
  });
});

describe('accessibility', () => {
  // Six scans, one of them over the console's code editor: more than the default minute on a busy machine.
  test.each(['dark', 'light'])('the views and the open dialog in the %s theme have no serious or critical violation', async (theme) => {
    await createCollection({ class: 'Quantized', vectorIndexConfig: { pq: { enabled: true } }, properties: [{ name: 'year', dataType: ['int'], indexRangeFilters: true }] });
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate((t) => localStorage.setItem('kestrin-ui-theme', t), theme);
    await page.reload();
    await connectLocal(page, sandbox.url);
    const findings: Record<string, Awaited<ReturnType<typeof scanAccessibility>>> = {};
    findings.Overview = await scanAccessibility(page);
    await page.getByRole('button', { name: 'Open Quantized' }).click();
    for (const view of ['Schema', 'Index', 'GraphQL', 'Raw']) {
      await page.getByRole('tab', { name: view }).click();
      findings[view] = await scanAccessibility(page);
    }
    await page.getByRole('tab', { name: 'Schema' }).click();
    await page.getByRole('button', { name: '🗑 Delete Collection' }).click();
    await page.getByRole('dialog').waitFor();
    findings.dialog = await scanAccessibility(page);

    for (const [view, { blocking, contrast }] of Object.entries(findings)) {
      expect([view, blocking]).toEqual([view, []]);
      if (contrast.length) console.info(`${theme} theme, ${view}: colour-contrast findings:`, contrast.join(', '));
    }
    expectQuiet();
    await page.close();
  }, 120_000);
});
