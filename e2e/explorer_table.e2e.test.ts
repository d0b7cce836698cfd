// The Objects view's table of ten thousand rows and the export of five thousand objects, against the
// sandbox: only the rows in view drawn, a header that stays, hideable columns, a row that opens its
// card; JSON Lines files equal to the listing's objects and CSV files equal to the data, an export
// streamed to the file chosen in the save picker with its progress, a cancel that leaves no file, and an
// export that goes on through a refresh of the schema.

import { readFile } from 'node:fs/promises';
import type { Download, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, resetSandbox, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, csvRows, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

const idOf = (i: number) => `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`;

interface Item {
  id: string;
  properties: { title: string; n: number; ok: boolean; inner: { a: string; b: number } };
}

const items = (count: number): Item[] =>
  Array.from({ length: count }, (_, i) => ({
    id: idOf(i),
    // Commas, quotes and line breaks, which CSV must quote.
    properties: { title: i % 7 === 0 ? `row ${i}, "quoted"\nline` : `row ${i}`, n: i, ok: i % 3 === 0, inner: { a: `a${i}`, b: i * 2 } },
  }));

const BIG = {
  class: 'Big',
  vectorizer: 'none',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'n', dataType: ['int'] },
    { name: 'ok', dataType: ['boolean'] },
    { name: 'inner', dataType: ['object'], nestedProperties: [{ name: 'a', dataType: ['text'] }, { name: 'b', dataType: ['int'] }] },
  ],
};

async function post(path: string, body: unknown): Promise<void> {
  const reply = await fetch(`${sandbox.url}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!reply.ok) throw new Error(`POST ${path} answered ${reply.status}: ${await reply.text()}`);
}

async function load(data: Item[]): Promise<void> {
  await post('/v1/schema', BIG);
  for (let i = 0; i < data.length; i += 2000) {
    await post('/v1/batch/objects', { objects: data.slice(i, i + 2000).map((item) => ({ class: 'Big', ...item })) });
  }
}

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

async function openBig(): Promise<{ page: Page; expectQuiet: (r?: RegExp) => void }> {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: /^Big/ }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  await opened.page.locator('.object-card').first().waitFor();
  return opened;
}

describe('the table view', () => {
  test('ten thousand rows: only the rows in view drawn, the header stays, columns hide, a row opens its card', async () => {
    const data = items(10_000);
    await load(data);
    const { page, expectQuiet } = await openBig();
    await page.getByRole('radio', { name: 'Table' }).check();
    await page.getByRole('combobox', { name: 'Limit' }).selectOption('10000');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    const table = page.locator('table.object-table');
    await expect.poll(() => table.getAttribute('aria-rowcount'), { timeout: 30_000 }).toBe('10001');
    await expect.poll(() => page.locator('.page-range').textContent()).toBe('1–10000 of 10000');

    const drawn = page.locator('.object-table tbody tr:not(.table-spacer)');
    expect(await drawn.count()).toBeLessThan(100);
    expect(await page.locator('.object-table thead th').allTextContents()).toEqual(['id', 'title', 'n', 'ok', 'inner']);
    expect(await drawn.nth(1).locator('td').allTextContents()).toEqual([idOf(1), 'row 1', '1', 'false', '{"a":"a1","b":2}']);

    const scroller = page.locator('.object-table-scroll');
    await scroller.evaluate((box) => box.scrollTo(0, box.scrollHeight));
    await expect.poll(() => drawn.last().locator('td').first().textContent()).toBe(idOf(9999));
    expect(await drawn.count()).toBeLessThan(100);
    const [boxTop, headTop] = await Promise.all([
      scroller.evaluate((box) => box.getBoundingClientRect().top),
      page.locator('.object-table thead th').first().evaluate((th) => th.getBoundingClientRect().top),
    ]);
    expect(Math.abs(headTop - boxTop)).toBeLessThan(2);

    await scroller.evaluate((box) => box.scrollTo(0, 5000 * 32));
    await expect.poll(() => page.locator('.object-table tbody tr[aria-rowindex="5002"] td').first().textContent()).toBe(idOf(5000));

    await page.getByText('Columns', { exact: true }).click();
    await page.getByRole('checkbox', { name: 'title' }).uncheck();
    expect(await page.locator('.object-table thead th').allTextContents()).toEqual(['id', 'n', 'ok', 'inner']);

    await page.locator('.object-table tbody tr[aria-rowindex="5002"]').click();
    const card = page.getByRole('article', { name: `Object ${idOf(5000)}` });
    await card.waitFor();
    expect(await card.getByRole('button', { name: 'Edit' }).count()).toBe(1);
    expect(await card.getByRole('button', { name: 'Delete' }).count()).toBe(1);
    expectQuiet();
  });

  test('a property added after the schema was read gets its column', async () => {
    await load(items(5));
    const { page, expectQuiet } = await openBig();
    await page.getByRole('radio', { name: 'Table' }).check();
    // Auto-schema adds `late` to the collection; the workbench still holds the schema it read on connect.
    await post('/v1/objects', { class: 'Big', id: idOf(5), properties: { title: 'row 5', late: 'added later' } });
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    const head = page.locator('.object-table thead th');
    await expect.poll(() => head.allTextContents()).toEqual(['id', 'title', 'n', 'ok', 'inner', 'late']);
    const row = page.locator('.object-table tbody tr:not(.table-spacer)').filter({ hasText: idOf(5) });
    expect(await row.locator('td').allTextContents()).toEqual([idOf(5), 'row 5', '', '', '', 'added later']);
    await page.getByText('Columns', { exact: true }).click();
    expect(await page.getByRole('checkbox', { name: 'late' }).isChecked()).toBe(true);
    expectQuiet();
  });
});

describe('export', () => {
  // Some titles begin as a formula would: JSON Lines keeps them, CSV for spreadsheets neutralises them.
  const FORMULA_LIKE = ['=1+2', '+31 20', '-5', '@SUM(A1)'];
  const EXPORTED = items(5_000).map((item, i) => (i % 10 === 1 ? { ...item, properties: { ...item.properties, title: FORMULA_LIKE[i % 4]! } } : item));

  async function exportAll(page: Page, format: 'JSON Lines' | 'CSV'): Promise<string> {
    await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
    await page.getByRole('combobox', { name: 'Export format' }).selectOption(format);
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), page.getByRole('button', { name: 'Export', exact: true }).click()]);
    expect(download.suggestedFilename()).toBe(format === 'CSV' ? 'Big.csv' : 'Big.jsonl');
    await expect.poll(() => page.locator('.export-notice').textContent()).toBe(`Exported 5000 objects to ${download.suggestedFilename()}.`);
    return readFile((await download.path())!, 'utf8');
  }

  /** Every object as the sandbox's listing gives it with its vectors, read through the cursor. */
  async function listed(): Promise<unknown[]> {
    const all: { id: string }[] = [];
    for (let after = ''; ;) {
      const reply = await fetch(`${sandbox.url}/v1/objects?class=Big&limit=1000&include=vector${after ? `&after=${after}` : ''}`);
      const objects = ((await reply.json()) as { objects: { id: string }[] }).objects;
      all.push(...objects);
      if (objects.length < 1000) return all;
      after = objects.at(-1)!.id;
    }
  }

  test('the whole collection, read through the cursor, to JSON Lines as the listing gives it and to CSV equals the data', async () => {
    await load(EXPORTED);
    const { page, expectQuiet } = await openBig();

    const lines = (await exportAll(page, 'JSON Lines')).split('\n');
    expect(lines.pop()).toBe('');
    const objects = lines.map((line) => JSON.parse(line) as Item);
    expect(objects).toEqual(await listed());
    expect(objects.map(({ id, properties }) => ({ id, properties }))).toEqual(EXPORTED);

    // CSV begins with a byte order mark and is written for spreadsheets unless that is turned off.
    const expected = (guarded: boolean) =>
      EXPORTED.map(({ id, properties: p }) => [id, guarded && /^[=+\-@]/.test(p.title) ? `'${p.title}` : p.title, String(p.n), String(p.ok), JSON.stringify(p.inner)]);
    expect(await page.getByRole('checkbox', { name: 'For spreadsheets' }).count()).toBe(0);
    const csv = csvRows(await exportAll(page, 'CSV'));
    expect(csv[0]).toEqual(['id', 'title', 'n', 'ok', 'inner']);
    expect(csv.slice(1)).toEqual(expected(true));
    expect(csv[2]![1]).toBe("'+31 20");
    await page.getByRole('checkbox', { name: 'For spreadsheets' }).uncheck();
    expect(csvRows(await exportAll(page, 'CSV')).slice(1)).toEqual(expected(false));
    expectQuiet();
  });

  test('a cancelled export hands over no file', async () => {
    await load(EXPORTED);
    const { page, expectQuiet } = await openBig();
    const downloads: Download[] = [];
    page.on('download', (d) => downloads.push(d));
    // The export's first page never comes, so the export is still running when Cancel is pressed.
    const faults = await fetch(`${sandbox.url}/__sandbox/faults`, {
      method: 'POST',
      body: JSON.stringify({ method: 'GET', path: '/v1/objects', count: 1, hang: true }),
    });
    expect(faults.ok).toBe(true);
    await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    await expect.poll(() => page.locator('.export-progress').textContent()).toBe('Exporting… 0 of 5000 objects');
    await page.getByRole('button', { name: 'Cancel export' }).click();
    await expect.poll(() => page.locator('.export-notice').textContent()).toBe('Export cancelled: no file was written.');
    expect(await page.getByRole('button', { name: 'Export', exact: true }).isEnabled()).toBe(true);
    expect(downloads).toEqual([]);
    expectQuiet(/\/v1\/objects/);
  });

  /**
   * Puts a save picker into the page that records what is written to the file it gives; with `gated`,
   * the first write waits until `window.releaseWrite()` is called.
   */
  async function usePicker(page: Page, gated = false): Promise<void> {
    await page.evaluate((gate) => {
      const w = window as unknown as { saved: { name: string; writes: string[]; events: string[] }; releaseWrite: () => void; showSaveFilePicker: unknown };
      w.saved = { name: '', writes: [], events: [] };
      let release = () => undefined as void;
      const held = gate ? new Promise<void>((resolve) => (release = resolve)) : Promise.resolve();
      w.releaseWrite = () => release();
      w.showSaveFilePicker = async ({ suggestedName }: { suggestedName: string }) => {
        w.saved = { name: suggestedName, writes: [], events: [] };
        return {
          createWritable: async () => ({
            write: async (text: string) => {
              w.saved.writes.push(text);
              await held;
            },
            close: async () => void w.saved.events.push('close'),
            abort: async () => void w.saved.events.push('abort'),
          }),
          remove: async () => void w.saved.events.push('remove'),
        };
      };
    }, gated);
  }

  const saved = (page: Page) => page.evaluate(() => (window as unknown as { saved: { name: string; writes: string[]; events: string[] } }).saved);

  test('streams to the file chosen in the save picker with its progress; a cancel removes the unfinished file', async () => {
    await load(EXPORTED);
    const { page, expectQuiet } = await openBig();
    await usePicker(page);
    // The first page of the export comes, the second never does.
    for (const fault of [{ count: 1 }, { count: 1, hang: true }]) {
      const reply = await fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method: 'GET', path: '/v1/objects', ...fault }) });
      expect(reply.ok).toBe(true);
    }
    await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
    await page.getByRole('combobox', { name: 'Export format' }).selectOption('CSV');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    await expect.poll(() => page.locator('.export-progress').textContent()).toBe('Exporting… 500 of 5000 objects');
    expect(await page.getByRole('progressbar', { name: 'Export progress' }).getAttribute('value')).toBe('500');
    // The first page is in the file while the export still runs.
    const first = await saved(page);
    expect([first.name, first.events, csvRows(first.writes.join('')).length]).toEqual(['Big.csv', [], 501]);
    await page.getByRole('button', { name: 'Cancel export' }).click();
    await expect.poll(() => page.locator('.export-notice').textContent()).toBe('Export cancelled: no file was written.');
    await expect.poll(async () => (await saved(page)).events).toEqual(['abort', 'remove']);

    // Without a fault the export writes the whole file and closes it.
    await page.getByRole('combobox', { name: 'Export format' }).selectOption('JSON Lines');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    await expect.poll(() => page.locator('.export-notice').textContent(), { timeout: 60_000 }).toBe('Exported 5000 objects to Big.jsonl.');
    const whole = await saved(page);
    expect(whole.events).toEqual(['close']);
    expect(whole.writes.join('').trimEnd().split('\n').map((line) => JSON.parse(line))).toEqual(await listed());
    expectQuiet(/\/v1\/objects/);
  });

  test('an export goes on through a refresh of the schema, on the connection it started with', async () => {
    await load(EXPORTED);
    const { page, expectQuiet } = await openBig();
    await usePicker(page, true);
    await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    // The first page is being written while the schema is loaded again.
    await expect.poll(async () => (await saved(page)).writes.length).toBe(1);
    const refresh = page.getByRole('button', { name: 'Refresh schema' });
    await refresh.click();
    await expect.poll(() => refresh.isEnabled()).toBe(true);
    await page.getByRole('tab', { name: 'Objects' }).click();
    expect(await page.getByRole('button', { name: 'Cancel export' }).isVisible()).toBe(true);
    await page.evaluate(() => (window as unknown as { releaseWrite: () => void }).releaseWrite());
    await expect.poll(() => page.locator('.export-notice').textContent(), { timeout: 60_000 }).toBe('Exported 5000 objects to Big.jsonl.');
    const whole = await saved(page);
    expect(whole.events).toEqual(['close']);
    expect(whole.writes.join('').trimEnd().split('\n').map((line) => JSON.parse(line))).toEqual(await listed());
    expectQuiet();
  });
});
