// Imports against the sandbox as a user meets them: column names that the server stores with a lower-case
// first letter, and files written in Windows-1252 rather than UTF-8.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connect, editorText, fillEditor, openWorkbench, setEndpoint, insertView } from './workbench.js';

const { editor, errorLine, notice, tiles, fileInput } = insertView;

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

const activeCollection = (page: Page) => page.locator('.class-item.active .class-item-name').textContent();

async function openInsert(collection?: string) {
  const opened = await openWorkbench(browser.context, ui.url);
  await setEndpoint(opened.page, sandbox.url);
  // Movie is vectorized by text2vec-openai, which needs a key to store objects.
  await opened.page.getByRole('textbox', { name: 'OpenAI API Key' }).fill('sk-test');
  await connect(opened.page);
  if (collection) await opened.page.getByRole('button', { name: new RegExp(`^${collection}`) }).click();
  await opened.page.getByRole('tab', { name: 'Insert' }).click();
  return opened;
}

/** Chooses a file and waits until the editor shows the import (its text changes). */
async function importFile(page: Page, name: string, content: string | Buffer) {
  const before = await editorText(editor(page));
  await fileInput(page).setInputFiles({ name, mimeType: 'text/csv', buffer: typeof content === 'string' ? Buffer.from(content) : content });
  await expect.poll(() => editorText(editor(page))).not.toBe(before);
}

async function insertAll(page: Page) {
  await page.getByRole('button', { name: 'Insert', exact: true }).click();
  await page.locator('.insert-result .summary-value').first().waitFor();
}

async function schemaCreations(since: number) {
  return (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST' && r.path === '/v1/schema');
}

async function storedProperties(collection: string): Promise<Record<string, unknown>[]> {
  const reply = await fetch(`${sandbox.url}/v1/objects?class=${collection}&limit=100`);
  return ((await reply.json()) as { objects: { properties: Record<string, unknown> }[] }).objects.map((o) => o.properties);
}

async function schemaNames(): Promise<string[]> {
  const reply = await fetch(`${sandbox.url}/v1/schema`);
  return ((await reply.json()) as { classes: { class: string }[] }).classes.map((c) => c.class);
}

/** A text in Windows-1252: Latin-1 letters as their own byte, and the few 1252 places that differ. */
function windows1252(text: string): Buffer {
  const special: Record<string, number> = { '€': 0x80, '“': 0x93, '”': 0x94, '–': 0x96 };
  return Buffer.from([...text].map((c) => special[c] ?? c.charCodeAt(0)));
}

describe('column names the server stores with a lower-case first letter', () => {
  test('a CSV headed Title,Plot,Year fits Movie (title, plot, year), is typed by it, and creates no collection', async () => {
    const { page, expectQuiet } = await openInsert('Movie');
    const since = await lastRequestSeq(sandbox);
    const csv = 'Title,Plot,Year\r\nAlien,A crew meets a creature,1979\r\nHeat,A heist in Los Angeles,1995\r\n';
    await importFile(page, 'movies.csv', csv);
    expect(JSON.parse(await editorText(editor(page)))).toEqual([
      { Title: 'Alien', Plot: 'A crew meets a creature', Year: 1979 },
      { Title: 'Heat', Plot: 'A heist in Los Angeles', Year: 1995 },
    ]);
    expect(await notice(page).count()).toBe(0);
    expect(await activeCollection(page)).toBe('Movie');

    // The same file again: still Movie, still no collection.
    await fillEditor(editor(page), '[]');
    await importFile(page, 'movies.csv', csv);
    expect(await activeCollection(page)).toBe('Movie');
    expect(await schemaCreations(since)).toEqual([]);

    await insertAll(page);
    expect(await tiles(page)).toEqual(['2', '0', '0']);
    const alien = (await storedProperties('Movie')).find((p) => p.title === 'Alien');
    expect(alien).toMatchObject({ title: 'Alien', plot: 'A crew meets a creature', year: 1979 });
    expect(await schemaNames()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    expectQuiet();
    await page.close();
  });

  test('people.csv creates People with the names the server stores; importing it again fits People', async () => {
    const { page, expectQuiet } = await openInsert();
    const since = await lastRequestSeq(sandbox);
    const csv = 'First_Name,Last Name\nAda,Lovelace\nGrace,Hopper\n';
    await importFile(page, 'people.csv', csv);
    await expect.poll(() => notice(page).textContent()).toBe(
      'Created People from people.csv because the selected collection schema did not match. Renamed First_Name to first_Name, Last Name to last_Name.',
    );
    const created = await schemaCreations(since);
    expect(created).toHaveLength(1);
    expect(JSON.parse(created[0]!.body).properties.map((p: { name: string }) => p.name)).toEqual(['first_Name', 'last_Name']);
    expect(JSON.parse(await editorText(editor(page)))).toEqual([
      { first_Name: 'Ada', last_Name: 'Lovelace' },
      { first_Name: 'Grace', last_Name: 'Hopper' },
    ]);
    await insertAll(page);

    await fillEditor(editor(page), '[]');
    await importFile(page, 'people.csv', csv);
    // People has the safe names, as the server stored them: no second collection, no People2.
    await expect.poll(() => notice(page).textContent()).toBe('Renamed First_Name to first_Name, Last Name to last_Name to match People.');
    expect(await activeCollection(page)).toBe('People');
    expect(await schemaCreations(since)).toHaveLength(1);
    await insertAll(page);
    expect(await tiles(page)).toEqual(['2', '0', '0']);
    expect(await schemaNames()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket', 'People']);
    expect((await storedProperties('People')).map((p) => p.first_Name).sort()).toEqual(['Ada', 'Ada', 'Grace', 'Grace']);
    expectQuiet();
    await page.close();
  });
});

describe('encodings', () => {
  const rows = ['Crème brûlée,France,“classic”', 'Smörgåstårta,Sweden,€12', 'Bolo de Família,Portugal,–'];
  // Long enough that the replacement characters of a UTF-8 reading would have made it look binary.
  const long = ['name,origin,note', ...Array.from({ length: 300 }, (_, i) => rows[i % rows.length]!)].join('\r\n');

  test('a Windows-1252 file imports with its accented letters and the notice names the encoding', async () => {
    const { page, expectQuiet } = await openInsert();
    await importFile(page, 'desserts.csv', windows1252(long));
    expect(await notice(page).textContent()).toBe(
      'Created Desserts from desserts.csv because the selected collection schema did not match. Read as Windows-1252 because the text is not valid UTF-8.',
    );
    const imported = JSON.parse(await editorText(editor(page))) as Record<string, string>[];
    expect(imported).toHaveLength(300);
    expect(imported.slice(0, 3)).toEqual([
      { name: 'Crème brûlée', origin: 'France', note: '“classic”' },
      { name: 'Smörgåstårta', origin: 'Sweden', note: '€12' },
      { name: 'Bolo de Família', origin: 'Portugal', note: '–' },
    ]);
    await insertAll(page);
    expect(await tiles(page)).toEqual(['300', '0', '0']);
    expect((await storedProperties('Desserts')).map((p) => p.name)).toContain('Smörgåstårta');

    // The same rows in UTF-8 need no word about the encoding; a byte order mark is read as such.
    await importFile(page, 'desserts.csv', Buffer.from(long.replace('Crème', 'Crema')));
    expect(await notice(page).count()).toBe(0);
    await importFile(page, 'desserts.csv', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(long.replace('Crème', 'Creme'), 'utf16le')]));
    expect(await notice(page).textContent()).toBe('Read as UTF-16LE by its byte order mark.');
    expect(JSON.parse(await editorText(editor(page)))[0].name).toBe('Creme brûlée');
    expectQuiet();
    await page.close();
  });

  test('a Windows-1252 download is read the same way, and a binary file is still refused', async () => {
    const { page, expectQuiet } = await openInsert('Product');
    const put = await fetch(`${sandbox.url}/__sandbox/fixtures/stock.csv?type=text%2Fcsv`, { method: 'PUT', body: new Uint8Array(windows1252('name,price\nCafé crème,2.5\n')) });
    expect(put.status).toBe(204);
    await page.getByRole('textbox', { name: 'Import from URL' }).fill(`${sandbox.url}/__sandbox/fixtures/stock.csv`);
    await page.getByRole('button', { name: 'Import URL' }).click();
    await expect.poll(() => notice(page).textContent()).toBe('Read as Windows-1252 because the text is not valid UTF-8.');
    expect(JSON.parse(await editorText(editor(page)))).toEqual([{ name: 'Café crème', price: 2.5 }]);

    const before = await editorText(editor(page));
    const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]), Buffer.alloc(2000, 0xa7)]);
    await fileInput(page).setInputFiles({ name: 'photo.csv', mimeType: 'text/csv', buffer: png });
    await expect.poll(() => errorLine(page).textContent()).toBe('The import source is not CSV or JSON text: it holds binary data.');
    expect(await editorText(editor(page))).toBe(before);
    expectQuiet();
    await page.close();
  });
});
