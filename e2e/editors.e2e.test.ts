// The code editors in Chromium against the sandbox: typing, a 100,000-line document held whole (find,
// replace, copy, select-all and the submission act on all of it), the JSON lint mark, GraphQL completion
// and validation from the database's schema, Ctrl+Enter, the console's history, the keyboard's way out
// of an editor, and an accessibility scan with an editor focused.

import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type LoggedRequest, type Sandbox, type UiServer } from './harness.js';
import { connect, connectLocal, editorText, fillEditor, openWorkbench, scanAccessibility, setEndpoint, useCluster } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const jsonEditor = (page: Page) => page.getByRole('textbox', { name: 'JSON editor' });
const queryEditor = (page: Page) => page.getByRole('textbox', { name: 'GraphQL Query' });
const insertButton = (page: Page) => page.getByRole('button', { name: 'Insert', exact: true });
const runButton = (page: Page) => page.locator('.query-grid .run-query');

async function posted(since: number, path: string): Promise<LoggedRequest[]> {
  return (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST' && r.path === path);
}

async function openInsert() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('tab', { name: 'Insert' }).click();
  await jsonEditor(opened.page).waitFor();
  return opened;
}

/** Opens the console once its editor is drawn and the schema for completion has been asked for. */
async function openConsole(page: Page) {
  const since = await lastRequestSeq(sandbox);
  await page.getByRole('tab', { name: 'GraphQL' }).click();
  await queryEditor(page).waitFor();
  await expect.poll(async () => (await posted(since, '/v1/graphql')).some((r) => r.body.includes('__schema'))).toBe(true);
}

/** The selected text of an editor, found the way `editorText` finds the document. */
function selectedText(textbox: Locator): Promise<string> {
  return textbox.evaluate((content) => {
    type View = { state: { selection: { main: { from: number; to: number } }; sliceDoc(from: number, to: number): string } };
    const view = (content as unknown as { cmTile: { root: { view: View } } }).cmTile.root.view;
    const { from, to } = view.state.selection.main;
    return view.state.sliceDoc(from, to);
  });
}

describe('the insert editor', () => {
  test('typed text is what the submission sends', async () => {
    const { page, expectQuiet } = await openInsert();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Single object' });
    await jsonEditor(page).click();
    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.type('{"title": "Typed", "wordCount": 3}');
    expect(await editorText(jsonEditor(page))).toBe('{"title": "Typed", "wordCount": 3}');
    const since = await lastRequestSeq(sandbox);
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await expect.poll(() => page.locator('.insert-result .summary-value').first().textContent()).toBe('1');
    expect((await posted(since, '/v1/objects')).map((r) => r.body)).toEqual(['{"class":"Article","properties":{"title":"Typed","wordCount":3}}']);
    expectQuiet();
    await page.close();
  });

  test('a 100,000-line import is one document: find, replace all, copy, submission and select-all act on all of it', async () => {
    const { page, expectQuiet } = await openInsert();
    const rows = 25_000;
    const csv = 'title,wordCount\n' + Array.from({ length: rows }, (_, i) => `Row ${i},${i}`).join('\n');
    await page.locator('.file-input input[type="file"]').setInputFiles({ name: 'many.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    const editor = jsonEditor(page);
    await expect.poll(async () => (await editorText(editor)).split('\n').length, { timeout: 60_000 }).toBe(rows * 4 + 2);

    // Find reaches the last row, far beyond the drawn lines.
    await editor.focus();
    await page.keyboard.press('ControlOrMeta+f');
    // Typed, not filled: the panel takes its query from key presses.
    await page.keyboard.type('Row 24999"');
    await page.keyboard.press('Enter');
    await expect.poll(() => selectedText(editor)).toBe('Row 24999"');
    await expect.poll(() => page.locator('.insert-editor .cm-searchMatch-selected').textContent()).toBe('Row 24999"');

    // Replace all changes every row, and the submission sends every row as changed.
    await page.getByRole('textbox', { name: 'Find' }).selectText();
    await page.keyboard.type('"Row ');
    await page.getByRole('textbox', { name: 'Replace' }).click();
    await page.keyboard.type('"Item ');
    await page.getByRole('button', { name: 'replace all' }).click();
    const replaced = await editorText(editor);
    expect([replaced.includes('"Row '), replaced.split('"Item ').length - 1]).toEqual([false, rows]);
    let since = await lastRequestSeq(sandbox);
    await insertButton(page).click();
    await expect.poll(() => page.locator('.insert-result .summary-value').first().textContent(), { timeout: 60_000 }).toBe(String(rows));
    const objects = JSON.parse((await posted(since, '/v1/batch/objects'))[0]!.body).objects as { properties: { title: string } }[];
    expect([objects.length, objects[0]!.properties.title, objects[rows - 1]!.properties.title]).toEqual([rows, 'Item 0', `Item ${rows - 1}`]);

    // Select-all and copy take the whole text.
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(ui.url).origin });
    await editor.focus();
    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.press('ControlOrMeta+c');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(replaced);

    // Select-all and typing replace the whole text: "[]" is an empty batch, and nothing is sent.
    await page.keyboard.type('[]');
    expect(await editorText(editor)).toBe('[]');
    since = await lastRequestSeq(sandbox);
    await insertButton(page).click();
    await expect.poll(() => page.locator('.insert-result-column .error-message').textContent()).toBe('No objects to insert.');
    expect(await posted(since, '/v1/batch/objects')).toEqual([]);
    expectQuiet();
    await page.close();
  }, 240_000);

  test('a broken document is marked where the JSON reader fails, with the reader\'s message', async () => {
    const { page, expectQuiet } = await openInsert();
    await fillEditor(jsonEditor(page), '[1, 2,\n  3 4]');
    const mark = page.locator('.insert-editor .cm-lintRange-error');
    await expect.poll(() => mark.textContent()).toBe('4');
    expect(await mark.evaluate((m) => [...m.closest('.cm-content')!.querySelectorAll('.cm-line')].indexOf(m.closest('.cm-line')!))).toBe(1);
    await mark.hover();
    const shown = (await page.locator('.cm-tooltip-lint').textContent())!;
    // The submission reads the same text with the same reader.
    await insertButton(page).click();
    await expect.poll(() => page.locator('.insert-result-column .error-message').textContent()).toBe(shown);
    expect(shown).toContain('position 11');
    expectQuiet();
    await page.close();
  });

  test('Tab moves on; after Ctrl+M Tab indents, and Escape then Tab still leaves', async () => {
    const { page, expectQuiet } = await openInsert();
    const editor = jsonEditor(page);
    await fillEditor(editor, '[\n{}\n]');
    await editor.click();
    await page.keyboard.press('Tab');
    expect(await editor.evaluate((e) => e.contains(document.activeElement))).toBe(false);

    await editor.click();
    await page.keyboard.press('Control+m');
    await page.keyboard.press('ControlOrMeta+Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    expect(await editorText(editor)).toBe('[\n  {}\n]');
    expect(await editor.evaluate((e) => e === document.activeElement)).toBe(true);
    // Escape lets the next Tab leave for two seconds; the page's clock stands still meanwhile, however
    // slowly the machine passes the keys on.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 10_000);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    expect(await editor.evaluate((e) => e.contains(document.activeElement))).toBe(false);
    await page.clock.resume();
    expect(await editorText(editor)).toBe('[\n  {}\n]');
    expectQuiet();
    await page.close();
  });
});

describe('the GraphQL console', () => {
  test('completes the property names of a collection from the database\'s schema, and marks unknown fields', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await openConsole(page);
    const editor = queryEditor(page);
    await fillEditor(editor, '{\n  Get {\n    Article {\n      \n    }\n  }\n}');
    await page.keyboard.press('ControlOrMeta+Home');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    await page.keyboard.type('wor');
    const options = page.locator('.cm-tooltip-autocomplete li');
    await expect.poll(() => options.allTextContents()).toContainEqual(expect.stringContaining('wordCount'));
    // A click chooses at once; Enter is ignored for the editor's short guard time after the list opens.
    await options.filter({ hasText: 'wordCount' }).first().click();
    await expect.poll(() => editorText(editor)).toContain('\n      wordCount\n');

    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.insertText('{ Get { Article { nope } } }');
    await expect.poll(() => page.locator('.query-editor .cm-lintRange-error').textContent()).toBe('nope');
    expectQuiet();
    await page.close();
  });

  test('Ctrl+Enter runs the query; the history keeps the queries run per host across reloads, without keys or replies', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate(() => localStorage.clear());
    await setEndpoint(page, sandbox.url);
    await useCluster(page, 'secret-key');
    await connect(page);
    await openConsole(page);
    const queries = ['{ Get { Article { title } } }', '{ Get { Movie { title } } }'];
    for (const query of queries) {
      await fillEditor(queryEditor(page), query);
      const since = await lastRequestSeq(sandbox);
      await queryEditor(page).press('Control+Enter');
      await expect.poll(async () => (await posted(since, '/v1/graphql')).map((r) => JSON.parse(r.body).query)).toEqual([query]);
      await page.locator('.query-grid .run-query:enabled').waitFor();
    }
    expect(JSON.parse((await page.getByRole('region', { name: 'Query result' }).textContent())!)).toHaveProperty('data.Get.Movie');

    await page.reload();
    await setEndpoint(page, sandbox.url);
    await useCluster(page, 'secret-key');
    await connect(page);
    await openConsole(page);
    const history = page.getByRole('combobox', { name: 'Query history' });
    expect(await history.locator('option:not([disabled])').allTextContents()).toEqual([...queries].reverse());
    await history.selectOption({ label: queries[0]! });
    expect(await editorText(queryEditor(page))).toBe(queries[0]);

    const stored = await page.evaluate(() => Object.entries(localStorage).filter(([key]) => key.startsWith('kestrin-ui-graphql-history:')));
    expect(stored).toEqual([['kestrin-ui-graphql-history:127.0.0.1', JSON.stringify([...queries].reverse())]]);
    expectQuiet();
    await page.close();
  });
});

describe('accessibility', () => {
  test.each(['dark', 'light'])('the insert view and the console with their editor focused in the %s theme have no serious or critical violation', async (theme) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate((t) => localStorage.setItem('kestrin-ui-theme', t), theme);
    await page.reload();
    await connectLocal(page, sandbox.url);
    await page.getByRole('tab', { name: 'Insert' }).click();
    await fillEditor(jsonEditor(page), '[{"title": "a"}, x]');
    await page.locator('.insert-editor .cm-lintRange-error').waitFor();
    await jsonEditor(page).focus();
    const insert = await scanAccessibility(page, '#panel-insert');
    await openConsole(page);
    await queryEditor(page).focus();
    const console_ = await scanAccessibility(page, '#panel-graphql');
    expect([insert.blocking, console_.blocking]).toEqual([[], []]);
    const contrast = [...insert.contrast, ...console_.contrast];
    if (contrast.length) console.info(`editors, ${theme} theme, colour-contrast findings:`, contrast.join(', '));
    expectQuiet();
    await page.close();
  });
});
