// The GraphQL console and the Raw view in Chromium against the sandbox.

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

const fault = (body: object) => fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify(body) });
const editor = (page: Page) => page.getByRole('textbox', { name: 'GraphQL Query' });
const jsonEditor = (page: Page) => page.getByRole('textbox', { name: 'JSON editor' });
const runButton = (page: Page) => page.locator('.query-grid .panel-title .run-query');
const result = (page: Page) => page.getByRole('region', { name: 'Query result' });
const errorLine = (page: Page) => page.locator('.query-grid .error-message');

/** The default query of a collection as the console writes it. */
const defaultQuery = (collection: string, selection: string[]) =>
  ['{', '  Get {', `    ${collection}(limit: 5) {`, ...selection.map((s) => `      ${s}`), '      _additional {', '        id', '        distance', '      }', '    }', '  }', '}'].join('\n');

/** Whether the console asked for the database's schema (its introspection query) since `since`. */
async function introspected(since: number): Promise<boolean> {
  return (await sandboxRequests(sandbox, since)).some((r) => r.method === 'POST' && r.path === '/v1/graphql' && r.body.includes('__schema'));
}

/** Opens the console of a collection, once its editor is drawn and the schema for completion has been asked for. */
async function openConsole(collection = 'Article') {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  const since = await lastRequestSeq(sandbox);
  await opened.page.getByRole('tab', { name: 'GraphQL' }).click();
  await editor(opened.page).waitFor();
  await expect.poll(() => introspected(since)).toBe(true);
  return opened;
}

/** Runs the console and waits until the run has ended. */
async function run(page: Page) {
  await runButton(page).click();
  await page.locator('.query-grid .panel-title .run-query:enabled').waitFor();
}

describe('the GraphQL console', () => {
  test('starts with the default query and shows the reply document of a run', async () => {
    const { page, expectQuiet } = await openConsole();
    expect(await editorText(editor(page))).toBe(defaultQuery('Article', ['title', 'body', 'category', 'wordCount', 'rating']));
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    expect(await runButton(page).textContent()).toBe('Run query');

    const since = await lastRequestSeq(sandbox);
    await run(page);
    const request = (await sandboxRequests(sandbox, since)).find((r) => r.method === 'POST' && r.path === '/v1/graphql')!;
    expect(request.headers['content-type']).toBe('application/json');
    expect(JSON.parse(request.body)).toEqual({ query: defaultQuery('Article', ['title', 'body', 'category', 'wordCount', 'rating']) });
    const shown = JSON.parse((await result(page).textContent())!) as { data: { Get: { Article: unknown[] } } };
    expect(shown.data.Get.Article).toHaveLength(5);
    expect(await errorLine(page).count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('a 200 reply holding errors shows the whole document and no error line', async () => {
    const { page, expectQuiet } = await openConsole();
    const query = '{ Get { Article { nope } } }';
    await fillEditor(editor(page), query);
    await run(page);
    const reply = await fetch(`${sandbox.url}/v1/graphql`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ query }) });
    const sent = await reply.text();
    expect(JSON.parse(sent).errors).toHaveLength(1);
    // The members in the order the server sent them, two-space indentation.
    expect(await result(page).textContent()).toBe(JSON.stringify(JSON.parse(sent), null, 2));
    expect(await errorLine(page).count()).toBe(0);
    expectQuiet();
    await page.close();
  });

  test('the reply keeps its member order, integer-like names included, and numbers in their shortest form', async () => {
    const { page, expectQuiet } = await openConsole();
    await fault({
      method: 'POST', path: '/v1/graphql', status: 200, contentType: 'application/json',
      body: '{"data":{"Get":{"Article":[{"title":"x","10":1.50,"2":[1.0,2e3],"_additional":{"id":"a"}}]}},"0":true}',
    });
    await run(page);
    expect(await result(page).textContent()).toBe(
      [
        '{',
        '  "data": {',
        '    "Get": {',
        '      "Article": [',
        '        {',
        '          "title": "x",',
        '          "10": 1.5,',
        '          "2": [',
        '            1,',
        '            2000',
        '          ],',
        '          "_additional": {',
        '            "id": "a"',
        '          }',
        '        }',
        '      ]',
        '    }',
        '  },',
        '  "0": true',
        '}',
      ].join('\n'),
    );
    expectQuiet();
    await page.close();
  });

  test('an empty editor sends an empty query string; the 422 reply shows the error line and no result', async () => {
    const { page, expectQuiet } = await openConsole();
    await run(page);
    expect(await result(page).textContent()).not.toBe('Run a query to see results.');
    await fillEditor(editor(page), '');
    const since = await lastRequestSeq(sandbox);
    await run(page);
    const request = (await sandboxRequests(sandbox, since)).find((r) => r.method === 'POST' && r.path === '/v1/graphql')!;
    expect(request.body).toBe('{"query":""}');
    // The server's own reason follows the status.
    expect(await errorLine(page).textContent()).toBe('Weaviate returned 422 Unprocessable Entity: query cannot be empty');
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    expect(await editorText(editor(page))).toBe('');
    expectQuiet(/422/);
    await page.close();
  });

  test.each([
    [401, 'Unauthorized', '{"code":401,"message":"anonymous access not enabled"}', /^Weaviate returned 401 Unauthorized: anonymous access not enabled$/],
    // A reply without a reason phrase (as over HTTP/2) reads with the standard one.
    [403, '', '{"error":[{"message":"forbidden: no permission"}]}', /^Weaviate returned 403 Forbidden: forbidden: no permission$/],
    [502, '', '', /^Weaviate returned 502 Bad Gateway$/],
    [200, 'OK', '<html>not json</html>', /JSON/],
  ])('a %i reply (%s) goes to the error line and the next run clears it', async (status, reason, body, message) => {
    const { page, expectQuiet } = await openConsole();
    await fault({ method: 'POST', path: '/v1/graphql', status, reason, body, contentType: status === 200 ? 'text/html' : 'application/json' });
    await run(page);
    expect(await errorLine(page).textContent()).toMatch(message);
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    await run(page);
    expect(await errorLine(page).count()).toBe(0);
    expect(JSON.parse((await result(page).textContent())!)).toHaveProperty('data');
    expectQuiet(/401|403|502/);
    await page.close();
  });

  test('while a run is in flight the button reads "Running..." and the previous result is gone', async () => {
    const { page, expectQuiet } = await openConsole();
    await run(page);
    await fault({ method: 'POST', path: '/v1/graphql', delayMs: 800 });
    await runButton(page).click();
    expect([await runButton(page).textContent(), await runButton(page).isDisabled()]).toEqual(['Running...', true]);
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    await page.locator('.query-grid .panel-title .run-query:enabled').waitFor();
    expect(await runButton(page).textContent()).toBe('Run query');
    expectQuiet();
    await page.close();
  });

  test('edited text survives a tab switch and is replaced by selecting another collection', async () => {
    const { page, expectQuiet } = await openConsole();
    await fillEditor(editor(page), '{ Get { Article { title } } }');
    await page.getByRole('tab', { name: 'Schema' }).click();
    await page.getByRole('tab', { name: 'GraphQL' }).click();
    expect(await editorText(editor(page))).toBe('{ Get { Article { title } } }');
    await run(page);
    await page.getByRole('button', { name: /^Movie/ }).click();
    expect(await page.getByRole('tab', { selected: true }).textContent()).toBe('GraphQL');
    expect(await editorText(editor(page))).toBe(defaultQuery('Movie', ['title', 'plot', 'genres', 'year', 'runtimeMinutes']));
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    expectQuiet();
    await page.close();
  });

  test('a reply that arrives after another collection was selected is dropped', async () => {
    const { page, expectQuiet } = await openConsole();
    await fault({ method: 'POST', path: '/v1/graphql', delayMs: 800 });
    const reply = page.waitForResponse((r) => r.url().endsWith('/v1/graphql') && r.request().method() === 'POST');
    await runButton(page).click();
    await page.getByRole('button', { name: /^Product/ }).click();
    // The console belongs to the new collection at once: its query, no result, a run button to use.
    expect([await runButton(page).textContent(), await runButton(page).isEnabled()]).toEqual(['Run query', true]);
    await (await reply).finished();
    // Give the page two frames to apply the reply, were it not dropped.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
    expect(await result(page).textContent()).toBe('Run a query to see results.');
    expect(await editorText(editor(page))).toContain('    Product(limit: 5) {');
    expectQuiet();
    await page.close();
  });

  test('a refresh lands on Overview and keeps the texts typed into the console and the insert editor; another collection replaces them', async () => {
    const { page, expectQuiet } = await openConsole('Movie');
    await fillEditor(editor(page), '{ Get { Movie { title } } } # typed');
    await page.getByRole('tab', { name: 'Insert' }).click();
    await fillEditor(jsonEditor(page), '[{"title": "typed"}]');
    const since = await lastRequestSeq(sandbox);
    await page.getByRole('button', { name: 'Refresh schema' }).click();
    await expect.poll(() => page.getByRole('tab', { selected: true }).textContent()).toBe('Overview');
    expect((await sandboxRequests(sandbox, since)).some((r) => r.method === 'GET' && r.path === '/v1/schema')).toBe(true);
    await page.getByRole('tab', { name: 'GraphQL' }).click();
    expect(await editorText(editor(page))).toBe('{ Get { Movie { title } } } # typed');
    await page.getByRole('tab', { name: 'Insert' }).click();
    expect(await editorText(jsonEditor(page))).toBe('[{"title": "typed"}]');

    await page.getByRole('button', { name: /^Article/ }).click();
    expect(await editorText(jsonEditor(page))).not.toContain('typed');
    await page.getByRole('tab', { name: 'GraphQL' }).click();
    expect(await editorText(editor(page))).toBe(defaultQuery('Article', ['title', 'body', 'category', 'wordCount', 'rating']));
    expectQuiet();
    await page.close();
  });
});

describe('the console history', () => {
  const history = (page: Page) => page.getByRole('combobox', { name: 'Query history', exact: true });

  test('shows only once a query was run, under its label; choosing an entry is undone by Ctrl+Z and redone by Ctrl+Shift+Z', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate(() => localStorage.clear());
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Article/ }).click();
    await page.getByRole('tab', { name: 'GraphQL' }).click();
    await editor(page).waitFor();
    // Nothing run against this host yet: no empty chooser.
    expect(await history(page).count()).toBe(0);

    const ran = '{ Get { Article { title } } }';
    await fillEditor(editor(page), ran);
    await run(page);
    await history(page).waitFor();
    expect(await page.locator('.query-history-field').getByText('Query history', { exact: true }).isVisible()).toBe(true);
    expect(await history(page).locator('option:not([disabled])').allTextContents()).toEqual([ran]);

    const unrun = '{ Get { Article { body } } } # not run yet';
    await fillEditor(editor(page), unrun);
    await history(page).selectOption({ label: ran });
    await expect.poll(() => editorText(editor(page))).toBe(ran);
    await editor(page).focus();
    await page.keyboard.press('ControlOrMeta+z');
    await expect.poll(() => editorText(editor(page))).toBe(unrun);
    // What the editor shows is what runs.
    let since = await lastRequestSeq(sandbox);
    await run(page);
    const queries = async () => (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => JSON.parse(r.body).query);
    expect(await queries()).toEqual([unrun]);
    await editor(page).focus();
    await page.keyboard.press('ControlOrMeta+Shift+z');
    await expect.poll(() => editorText(editor(page))).toBe(ran);
    since = await lastRequestSeq(sandbox);
    await run(page);
    expect(await queries()).toEqual([ran]);
    expectQuiet();
    await page.close();
  });
});

describe('the Raw view', () => {
  test('shows the definition with every member, in the order the server sent it', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Product/ }).click();
    await page.getByRole('tab', { name: 'Raw' }).click();
    const schema = (await (await fetch(`${sandbox.url}/v1/schema`)).json()) as { classes: { class: string }[] };
    const product = schema.classes.find((c) => c.class === 'Product')!;
    expect(await page.locator('.raw-schema').textContent()).toBe(JSON.stringify(product, null, 2));

    // Members no other view reads, in an order that is not alphabetical, numbers in their shortest form.
    const body =
      '{"classes":[{"zeta":{"b":1.50,"a":[1.0,true,null,"x"]},"class":"Odd","_private":{},"alpha":[],"properties":[{"name":"n","dataType":["text"],"extra":"kept"}],"moduleConfig":{"m":{"z":1,"y":2}}}]}';
    await fault({ method: 'GET', path: '/v1/schema', status: 200, body, contentType: 'application/json' });
    await page.getByRole('button', { name: 'Refresh schema' }).click();
    await expect.poll(() => page.locator('.breadcrumb').textContent()).toContain('/ Odd');
    await page.getByRole('tab', { name: 'Raw' }).click();
    expect(await page.locator('.raw-schema').textContent()).toBe(
      [
        '{',
        '  "zeta": {',
        '    "b": 1.5,',
        '    "a": [',
        '      1,',
        '      true,',
        '      null,',
        '      "x"',
        '    ]',
        '  },',
        '  "class": "Odd",',
        '  "_private": {},',
        '  "alpha": [],',
        '  "properties": [',
        '    {',
        '      "name": "n",',
        '      "dataType": [',
        '        "text"',
        '      ],',
        '      "extra": "kept"',
        '    }',
        '  ],',
        '  "moduleConfig": {',
        '    "m": {',
        '      "z": 1,',
        '      "y": 2',
        '    }',
        '  }',
        '}',
      ].join('\n'),
    );
    expectQuiet();
    await page.close();
  });
});
