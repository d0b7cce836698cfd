// The Insert view against the sandbox: the three submission modes, file and URL imports with schema
// reconciliation, failures and bad input, and an accessibility scan (the editor itself: editors.e2e.test.ts).

import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type LoggedRequest, type Sandbox, type UiServer } from './harness.js';
import { connect, connectLocal, editorText, fillEditor, openWorkbench, scanAccessibility, setEndpoint, useCluster, insertView, isDetailsRequest } from './workbench.js';

const { editor, errorLine, notice, tiles, fileInput } = insertView;

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const headings = (page: Page) => page.locator('#panel-insert').getByRole('heading', { level: 2 });

async function openInsert(mode?: 'Schema/Class' | 'Single object' | 'Batch objects') {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('tab', { name: 'Insert' }).click();
  if (mode) await opened.page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: mode });
  return opened;
}

async function submit(page: Page, label: 'Create' | 'Insert', done = () => page.getByRole('button', { name: label, exact: true }).and(page.locator(':enabled')).waitFor()): Promise<LoggedRequest[]> {
  const since = await lastRequestSeq(sandbox);
  await page.getByRole('button', { name: label, exact: true }).click();
  await done();
  return (await sandboxRequests(sandbox, since)).filter((r) => r.method !== 'OPTIONS' && !isDetailsRequest(r));
}

async function chooseFile(page: Page, name: string, content: string | Buffer, mimeType = '') {
  await fileInput(page).setInputFiles({ name, mimeType, buffer: typeof content === 'string' ? Buffer.from(content) : content });
}

async function putFixture(name: string, body: string | Buffer, type?: string) {
  const reply = await fetch(`${sandbox.url}/__sandbox/fixtures/${name}${type ? `?type=${encodeURIComponent(type)}` : ''}`, { method: 'PUT', body: typeof body === 'string' ? body : new Uint8Array(body) });
  expect(reply.status).toBe(204);
}

async function fault(spec: Record<string, unknown>) {
  const reply = await fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify(spec) });
  expect(reply.status).toBe(204);
}

async function schemaNames(): Promise<string[]> {
  const reply = await fetch(`${sandbox.url}/v1/schema`);
  return ((await reply.json()) as { classes: { class: string }[] }).classes.map((c) => c.class);
}

describe('submission', () => {
  test('the view starts in batch mode with the template of the current collection, and its controls read as designed', async () => {
    const { page, expectQuiet } = await openInsert();
    expect(await headings(page).allTextContents()).toEqual(['Insert batch into Article', 'Result']);
    const template = JSON.parse(await editorText(editor(page)));
    expect(Object.keys(template[0])).toEqual(['title', 'body', 'category', 'wordCount', 'rating', 'published', 'publishedAt', 'tags', 'author']);
    expect(await page.locator('.hint').textContent()).toBe(
      'Provide a JSON array of objects. URL import supports JSON arrays, { objects: [...] }, CSV, and column-oriented JSON datasets.',
    );
    expect(await page.locator('.insert-result-column .empty-state').textContent()).toBe('Submit a request to see the result.');
    expect(await page.getByRole('button', { name: 'Import URL' }).isDisabled()).toBe(true);
    expect(await fileInput(page).getAttribute('accept')).toBe('.csv,.json,.jsonl,.ndjson,application/json,text/csv,application/x-ndjson');

    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Schema/Class' });
    // Exactly three controls are disabled in schema mode.
    expect(await fileInput(page).isDisabled()).toBe(true);
    expect(await page.getByRole('textbox', { name: 'Import from URL' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Import URL' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Reset template' }).isDisabled()).toBe(false);
    expect(await page.getByRole('button', { name: 'Create', exact: true }).isDisabled()).toBe(false);
    expect((await editorText(editor(page))).split('\n')).toHaveLength(14);
    expectQuiet();
    await page.close();
  });

  test('schema mode posts the document to /v1/schema, then the schema is reloaded and the overview shown', async () => {
    const { page, expectQuiet } = await openInsert('Schema/Class');
    await fillEditor(editor(page), '{"class": "Note", "properties": [{"name": "text", "dataType": ["text"]}]}');
    const sent = await submit(page, 'Create', () => page.getByRole('tab', { name: 'Overview', selected: true }).waitFor());
    expect(sent.map((r) => [r.method, r.path])).toEqual([
      ['POST', '/v1/schema'],
      ['GET', '/v1/schema'],
    ]);
    expect(sent[0]!.body).toBe('{"class":"Note","properties":[{"name":"text","dataType":["text"]}]}');
    expect(sent[0]!.headers['content-type']).toBe('application/json');
    expect(await page.locator('.class-tree .class-item-name').allTextContents()).toContain('Note');
    expectQuiet();
    await page.close();
  });

  test('object mode completes a bare document with the current collection and shows Inserted 1', async () => {
    const { page, expectQuiet } = await openInsert('Single object');
    expect(await headings(page).first().textContent()).toBe('Create object in Article');
    await fillEditor(editor(page), '{"title": "From the editor", "wordCount": 12}');
    const sent = await submit(page, 'Create');
    expect(sent.map((r) => [r.method, r.path, r.body])).toEqual([['POST', '/v1/objects', '{"class":"Article","properties":{"title":"From the editor","wordCount":12}}']]);
    expect(await tiles(page)).toEqual(['1', '0', '0']);
    expect(await page.locator('.insert-result .empty-state').textContent()).toBe('No errors reported.');
    expectQuiet();
    await page.close();
  });

  test('batch mode sends the objects and counts the reply; the editor text stays', async () => {
    const { page, expectQuiet } = await openInsert();
    const text = '[{"title": "One"}, {"class": "Product", "properties": {"name": "Two", "stock": 3}}]';
    await fillEditor(editor(page), text);
    const sent = await submit(page, 'Insert');
    expect(sent.map((r) => [r.path, r.body])).toEqual([
      ['/v1/batch/objects', '{"objects":[{"class":"Article","properties":{"title":"One"}},{"class":"Product","properties":{"name":"Two","stock":3}}]}'],
    ]);
    expect(await tiles(page)).toEqual(['2', '0', '0']);
    expect(await editorText(editor(page))).toBe(text);
    expectQuiet();
    await page.close();
  });

  test('[] fails with "No objects to insert." and sends nothing; null fails too', async () => {
    const { page, expectQuiet } = await openInsert();
    for (const [text, message] of [
      ['[]', 'No objects to insert.'],
      ['[{"title": "a"}, null]', 'Batch element 2 is null. Remove it or replace it with an object.'],
      ['{ not json', 'JSON'],
    ] as const) {
      await fillEditor(editor(page), text);
      const sent = await submit(page, 'Insert');
      expect(sent).toEqual([]);
      expect(await errorLine(page).textContent()).toContain(message);
      expect(await editorText(editor(page))).toBe(text);
    }
    expectQuiet();
    await page.close();
  });

  test('a batch reply with a failure shows its message; a refused request shows the status', async () => {
    const { page, expectQuiet } = await openInsert();
    await fault({
      method: 'POST',
      path: '/v1/batch/objects',
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify([{ result: { status: 'SUCCESS' } }, { result: { status: 'FAILED', errors: { error: [{ message: 'no such property "x"' }, { message: '' }] } } }]),
    });
    await fillEditor(editor(page), '[{"title": "a"}, {"x": 1}]');
    await submit(page, 'Insert');
    expect(await tiles(page)).toEqual(['1', '1', '1']);
    expect(await page.locator('.insert-errors').textContent()).toBe('no such property "x"');

    await fault({ method: 'POST', path: '/v1/batch/objects', status: 500, reason: 'Internal Server Error' });
    await submit(page, 'Insert');
    expect(await errorLine(page).textContent()).toBe('Weaviate returned 500 Internal Server Error');
    expect(await page.locator('.insert-result').count()).toBe(0);
    expectQuiet(/500/);
    await page.close();
  });

  test('changing the mode replaces the text and keeps the notice; Reset template clears it', async () => {
    const { page, expectQuiet } = await openInsert();
    await chooseFile(page, 'notes.csv', 'memo\nhello\n');
    await notice(page).waitFor();
    const shown = await notice(page).textContent();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    expect(JSON.parse(await editorText(editor(page)))).toEqual({ class: 'Notes', properties: { memo: '' } });
    expect(await notice(page).textContent()).toBe(shown);
    expect(await page.locator('.file-name').count()).toBe(0);
    await page.getByRole('button', { name: 'Reset template' }).click();
    expect(await notice(page).count()).toBe(0);
    expectQuiet();
    await page.close();
  });
});

describe('imports and reconciliation', () => {
  test('a CSV whose columns fit nothing creates a collection, makes it current, and the batch inserts the rows', async () => {
    const { page, expectQuiet } = await openInsert();
    const since = await lastRequestSeq(sandbox);
    await chooseFile(page, 'garden-plants.csv', 'Common Name,height,id\r\nRose,"1,5",r1\r\n"Tulip ""red""",0.4,t1\r\n', 'text/csv');
    await expect.poll(() => notice(page).textContent()).toBe(
      'Created GardenPlants from garden-plants.csv because the selected collection schema did not match. Renamed Common Name to common_Name, id to source_id.',
    );
    const created = (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST' && r.path === '/v1/schema');
    expect(created).toHaveLength(1);
    expect(JSON.parse(created[0]!.body)).toEqual({
      class: 'GardenPlants',
      description: 'Auto-created from garden-plants.csv',
      // The current collection's vectorizer carries over to the new one.
      vectorizer: 'text2vec-transformers',
      properties: ['common_Name', 'height', 'source_id'].map((name) => ({ name, dataType: ['text'], indexFilterable: true, indexSearchable: true })),
    });
    expect(await headings(page).first().textContent()).toBe('Insert batch into GardenPlants');
    expect(await page.locator('.class-item.active .class-item-name').textContent()).toBe('GardenPlants');
    expect(await page.locator('.file-name').textContent()).toBe('garden-plants.csv');
    expect(JSON.parse(await editorText(editor(page)))).toEqual([
      { common_Name: 'Rose', height: '1,5', source_id: 'r1' },
      { common_Name: 'Tulip "red"', height: '0.4', source_id: 't1' },
    ]);
    expect(await schemaNames()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket', 'GardenPlants']);

    const sent = await submit(page, 'Insert');
    expect(sent.map((r) => r.path)).toEqual(['/v1/batch/objects']);
    expect(JSON.parse(sent[0]!.body).objects.map((o: { class: string }) => o.class)).toEqual(['GardenPlants', 'GardenPlants']);
    expect(await tiles(page)).toEqual(['2', '0', '0']);
    const listed = (await (await fetch(`${sandbox.url}/v1/objects?class=GardenPlants&limit=10`)).json()) as { objects: unknown[] };
    expect(listed.objects).toHaveLength(2);
    expectQuiet();
    await page.close();
  });

  test('a file that fits another collection switches to it; the same file chosen twice imports twice', async () => {
    const { page, expectQuiet } = await openInsert();
    const since = await lastRequestSeq(sandbox);
    await chooseFile(page, 'stock.json', '[{"name": "Lamp", "price": 19.5, "stock": 3}]', 'application/json');
    await expect.poll(() => notice(page).textContent()).toBe('Using Product because it matches this import.');
    expect(await page.locator('.class-item.active .class-item-name').textContent()).toBe('Product');
    expect(JSON.parse(await editorText(editor(page)))).toEqual([{ name: 'Lamp', price: 19.5, stock: 3 }]);
    expect((await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST')).toEqual([]);

    await fillEditor(editor(page), '[]');
    await chooseFile(page, 'stock.json', '[{"name": "Lamp", "price": 19.5, "stock": 3}]', 'application/json');
    await expect.poll(() => editorText(editor(page))).not.toBe('[]');
    // Now the current collection fits as it is: no notice.
    expect(await notice(page).count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('a URL import names its source from the URL and carries none of the database headers', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await setEndpoint(page, sandbox.url);
    await useCluster(page, 'secret-key');
    await page.getByRole('textbox', { name: 'OpenAI API Key' }).fill('sk-provider');
    await page.getByRole('textbox', { name: 'OpenAI Base URL (optional)' }).fill('https://llm.example.org/v1');
    await connect(page);
    await page.getByRole('tab', { name: 'Insert' }).click();
    await putFixture('movie-list.json', JSON.stringify({ title: ['Alien', 'Heat'], year: [1979, 1995] }), 'application/json');
    const since = await lastRequestSeq(sandbox);
    await page.getByRole('textbox', { name: 'Import from URL' }).fill(`  ${sandbox.url}/__sandbox/fixtures/movie-list.json?v=1#top  `);
    await page.getByRole('button', { name: 'Import URL' }).click();
    await page.getByRole('button', { name: 'Import URL' }).waitFor();
    expect(await page.locator('.file-name').textContent()).toBe('URL: movie-list.json');
    expect(await notice(page).textContent()).toBe('Using Movie because it matches this import.');
    expect(JSON.parse(await editorText(editor(page)))).toEqual([
      { title: 'Alien', year: 1979 },
      { title: 'Heat', year: 1995 },
    ]);
    const requests = await sandboxRequests(sandbox, since);
    const download = requests.filter((r) => r.path === '/__sandbox/fixtures/movie-list.json');
    expect(download.map((r) => [r.method, r.query])).toEqual([['GET', 'v=1']]);
    const names = download[0]!.rawHeaders.map(([name]) => name.toLowerCase());
    expect(names.filter((n) => n === 'authorization' || n === 'x-weaviate-api-key' || n.startsWith('x-openai-'))).toEqual([]);
    // The database calls of the same page do carry them.
    const schema = (await sandboxRequests(sandbox)).find((r) => r.path === '/v1/schema' && r.method === 'GET')!;
    expect([schema.headers.authorization, schema.headers['x-weaviate-api-key'], schema.headers['x-openai-api-key']]).toEqual(['Bearer secret-key', 'secret-key', 'sk-provider']);
    expectQuiet();
    await page.close();
  });

  test('an import URL that refuses connection shows the browser-blocked message', async () => {
    const { page, expectQuiet } = await openInsert();
    const before = await editorText(editor(page));
    await page.getByRole('textbox', { name: 'Import from URL' }).fill('http://127.0.0.1:1/data.csv');
    await page.getByRole('button', { name: 'Import URL' }).click();
    await expect.poll(() => errorLine(page).textContent()).toBe(
      'Unable to import URL. The host may block browser requests; try the desktop app or download the file and use Import file.',
    );
    expect(await editorText(editor(page))).toBe(before);
    await page.getByRole('textbox', { name: 'Import from URL' }).fill('ftp://example.org/data.csv');
    await page.getByRole('button', { name: 'Import URL' }).click();
    await expect.poll(() => errorLine(page).textContent()).toBe('Import URL must start with http:// or https://.');
    expectQuiet(/127\.0\.0\.1:1\b|ERR_CONNECTION_REFUSED/);
    await page.close();
  });

  test('a 422 on the collection creation shows the status and the server\'s message, and changes nothing', async () => {
    const { page, expectQuiet } = await openInsert();
    const before = await editorText(editor(page));
    await fault({ method: 'POST', path: '/v1/schema', status: 422, reason: 'Unprocessable Entity', contentType: 'application/json', body: ' {"error":[{"message":"class name is invalid"}]} ' });
    await chooseFile(page, 'weird.csv', 'alpha,beta\n1,2\n');
    await expect.poll(() => errorLine(page).textContent()).toBe(
      'Unable to create Weird: Weaviate returned 422 Unprocessable Entity: class name is invalid',
    );
    expect(await editorText(editor(page))).toBe(before);
    expect(await page.locator('.class-item.active .class-item-name').textContent()).toBe('Article');
    expect(await schemaNames()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    expectQuiet(/422/);
    await page.close();
  });
});

describe('bad input', () => {
  let endless: http.Server;
  let endlessUrl: string;
  beforeAll(async () => {
    // Answers every request with a JSON document that never ends (a CSV of any size would be streamed).
    endless = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      res.write('[');
      const chunk = Buffer.from('{"a":"b"},'.repeat(100 * 1024));
      const pump = () => {
        while (res.write(chunk)) {
          /* keep writing until the socket is full */
        }
      };
      res.on('drain', pump);
      req.on('close', () => res.destroy());
      pump();
    });
    await new Promise<void>((resolve) => endless.listen(0, '127.0.0.1', resolve));
    endlessUrl = `http://127.0.0.1:${(endless.address() as AddressInfo).port}/stream.json`;
    cleanup.add({ close: () => new Promise<void>((resolve) => endless.close(() => resolve())) });
  });

  test.each<[string, string | Buffer, string]>([
    ['picture.csv', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0xff, 0xfe, 0, 1]), 'The import source is not CSV or JSON text: it holds binary data.'],
    ['deep.json', '['.repeat(10_000) + ']'.repeat(10_000), 'The JSON document is nested more than 512 levels deep.'],
    ['wide.csv', Array.from({ length: 1_000_000 }, (_, i) => `c${i}`).join(',') + '\n1\n', 'The import has 1000000 fields; at most 10000 are supported.'],
    ['empty.csv', ' \n ', 'Import source is empty.'],
  ])('%s ends with a clear message and the editor keeps its text', async (name, content, message) => {
    const { page, expectQuiet } = await openInsert();
    await fillEditor(editor(page), '[{"title": "kept"}]');
    const since = await lastRequestSeq(sandbox);
    await chooseFile(page, name, content);
    await expect.poll(() => errorLine(page).textContent(), { timeout: 30_000 }).toBe(message);
    expect(await editorText(editor(page))).toBe('[{"title": "kept"}]');
    expect((await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST')).toEqual([]);
    expect(await page.locator('.import-progress').count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('a million cells in one data row give a bounded result', async () => {
    const { page, expectQuiet } = await openInsert();
    await chooseFile(page, 'long-row.csv', 'title\nfirst' + ',x'.repeat(1_000_000) + '\nsecond\n');
    await expect.poll(() => editorText(editor(page))).toBe('[\n  {\n    "title": "first"\n  },\n  {\n    "title": "second"\n  }\n]');
    expectQuiet();
    await page.close();
  });

  test('a URL that answers with an endless JSON document stops at the size limit', async () => {
    const { page, expectQuiet } = await openInsert();
    await fillEditor(editor(page), '[{"title": "kept"}]');
    await page.getByRole('textbox', { name: 'Import from URL' }).fill(endlessUrl);
    await page.getByRole('button', { name: 'Import URL' }).click();
    await expect.poll(() => errorLine(page).textContent(), { timeout: 60_000 }).toBe('The import source is larger than 128 MB. Split it into smaller files.');
    expect(await editorText(editor(page))).toBe('[{"title": "kept"}]');
    expect(await page.getByRole('button', { name: 'Import URL' }).isEnabled()).toBe(true);
    expectQuiet();
    await page.close();
  }, 120_000);
});

describe('accessibility', () => {
  test.each(['dark', 'light'])('the insert view with a result in the %s theme has no serious or critical violation', async (theme) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate((t) => localStorage.setItem('kestrin-ui-theme', t), theme);
    await page.reload();
    await connectLocal(page, sandbox.url);
    await page.getByRole('tab', { name: 'Insert' }).click();
    await chooseFile(page, 'notes.csv', 'memo\nhello\n');
    await notice(page).waitFor();
    await fault({
      method: 'POST',
      path: '/v1/batch/objects',
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify([{ result: { errors: { error: [{ message: 'refused' }] } } }]),
    });
    await submit(page, 'Insert');
    const { blocking, contrast } = await scanAccessibility(page, '#panel-insert');
    expect(blocking).toEqual([]);
    if (contrast.length) console.info(`insert view, ${theme} theme, colour-contrast findings:`, contrast.join(', '));
    expectQuiet();
    await page.close();
  });
});
