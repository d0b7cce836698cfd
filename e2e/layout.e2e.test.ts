// The frame at the desktop window's own size (1280x800) in Chromium against the sandbox: the title and the
// subtitle are not cut, the Index view's property table shows every column without sideways scrolling, the
// Objects view shows its first result without scrolling, and both themes draw a full, coloured page.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());

const WINDOW = { width: 1280, height: 800 };

/** Width the element's text needs and width it has; equal when nothing is cut. */
const widths = (page: Page, selector: string) =>
  page.locator(selector).evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));

const uncut = (w: { scroll: number; client: number }) => w.client > 0 && w.scroll === w.client;

describe('at 1280x800', () => {
  test('the title and the subtitle are not cut, before and after connecting', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url, WINDOW);
    // The fonts are loaded before measuring: a fallback font has other widths.
    await page.evaluate(() => document.fonts.ready);
    expect(await page.locator('.title-text h1').textContent()).toBe('Kestrin DB Workbench');
    expect(uncut(await widths(page, '.title-text h1'))).toBe(true);
    expect(uncut(await widths(page, '.header-subtitle'))).toBe(true);

    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Product/ }).click();
    expect(await page.locator('.header-subtitle').textContent()).toBe('Product collection - 17 fields');
    expect(uncut(await widths(page, '.title-text h1'))).toBe(true);
    expect(uncut(await widths(page, '.header-subtitle'))).toBe(true);
    expectQuiet();
    await page.close();
  });

  test('every column of the property index table is inside the viewport, with no sideways scrolling', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url, WINDOW);
    await connectLocal(page, sandbox.url);
    // Product has the most fields of the demo data, with long names and descriptions.
    await page.getByRole('button', { name: /^Product/ }).click();
    await page.getByRole('tab', { name: 'Index' }).click();
    const table = page.getByRole('table', { name: 'Property index options of Product' });
    await table.waitFor();

    const headers = table.getByRole('columnheader');
    expect(await headers.allTextContents()).toEqual(['Field', 'Type', 'Tokenization', 'Filter', 'Search', 'Range']);
    const box = await table.evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
    expect(box.scroll).toBe(box.client);
    for (const name of ['Search', 'Range']) {
      const header = await headers.filter({ hasText: name }).boundingBox();
      expect(header, name).not.toBeNull();
      expect(header!.x, name).toBeGreaterThanOrEqual(0);
      expect(header!.x + header!.width, name).toBeLessThanOrEqual(WINDOW.width);
    }
    // Every header's word stays whole on one line: none is broken for want of width.
    const lines = await headers.evaluateAll((cells) => cells.map((c) => c.getClientRects().length && Math.round(c.getBoundingClientRect().height / parseFloat(getComputedStyle(c).lineHeight))));
    expect(lines).toEqual([1, 1, 1, 1, 1, 1]);
    // No sideways scrolling of the page either.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(WINDOW.width);
    expectQuiet();
    await page.close();
  });

  test('the Objects view shows the first result below its query bar, with a filter row, as a card and as a table row', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url, WINDOW);
    await connectLocal(page, sandbox.url);
    await page.getByRole('button', { name: /^Article/ }).click();
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').first().waitFor();
    await page.getByRole('button', { name: 'Add filter' }).click();
    // A long value makes a long where text: it is cut, not widening the page.
    await page.getByRole('textbox', { name: 'Filter 1 value' }).fill('a long title '.repeat(20));
    await page.getByLabel('where argument').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(() => window.scrollTo(0, 0));

    // Every control keeps its name for the keyboard and screen readers.
    for (const [role, name] of [
      ['radio', 'Browse'], ['radio', 'Semantic'], ['radio', 'Keyword'], ['combobox', 'Limit'], ['button', 'Search'],
      ['combobox', 'Filter 1 property'], ['combobox', 'Filter 1 operator'], ['textbox', 'Filter 1 value'], ['button', 'Remove filter 1'],
      ['button', 'Add filter'], ['combobox', 'Sort by'], ['combobox', 'Order'], ['radio', 'Cards'], ['radio', 'Table'],
      ['combobox', 'Export scope'], ['combobox', 'Export format'], ['button', 'Export'],
    ] as const) {
      expect(await page.getByRole(role, { name, exact: true }).count(), `${role} ${name}`).toBe(1);
    }

    /** The first result's top and bottom, and whether the page has been scrolled. */
    const place = async (selector: string) => {
      const box = (await page.locator(selector).first().boundingBox())!;
      return { top: box.y, bottom: box.y + box.height, scrolled: await page.evaluate(() => window.scrollY) };
    };
    // The card's head (its id and actions) is in view at once.
    const head = await place('.object-card .object-id-row');
    expect(head.scrolled).toBe(0);
    expect(head.bottom).toBeLessThanOrEqual(WINDOW.height);

    await page.getByRole('radio', { name: 'Table' }).check();
    await page.locator('.object-table tbody tr:not(.table-spacer)').first().waitFor();
    const row = await place('.object-table tbody tr:not(.table-spacer)');
    expect(row.scrolled).toBe(0);
    expect(row.bottom).toBeLessThanOrEqual(WINDOW.height);
    // And nothing makes the page scroll sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(WINDOW.width);
    expectQuiet();
    await page.close();
  });

  test.each(['dark', 'light'])('the %s theme draws a full page with the colours of its tokens', async (theme) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url, WINDOW);
    await page.evaluate((t) => localStorage.setItem('kestrin-ui-theme', t), theme);
    await page.reload();
    await page.getByRole('button', { name: 'Connect' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    await connectLocal(page, sandbox.url);
    await page.getByRole('heading', { name: 'Collections (5)' }).waitFor();
    await page.evaluate(() => document.fonts.ready);

    const shot = await page.screenshot({ animations: 'disabled' });
    const stats = await pixelStats(page, shot.toString('base64'), theme === 'dark' ? [0x6e, 0xe7, 0xb7] : [0x16, 0xa3, 0x4a]);
    expect([stats.width, stats.height]).toEqual([WINDOW.width, WINDOW.height]);
    // Colour variety: many distinct colours (text, accents, gradients); the page's brightness follows the
    // theme; the theme's accent is drawn (the Connected pill, the active tab's gradient).
    expect(stats.colours).toBeGreaterThan(500);
    if (theme === 'dark') expect(stats.lightShare).toBeLessThan(0.3);
    else expect(stats.lightShare).toBeGreaterThan(0.6);
    expect(stats.accentPixels).toBeGreaterThan(50);
    expectQuiet();
    await page.close();
  });
});

/** Decodes a PNG screenshot in the page and counts its distinct colours, light pixels and pixels near `accent`. */
function pixelStats(page: Page, base64: string, accent: number[]) {
  return page.evaluate(
    async ([data, accent]) => {
      const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const px = context.getImageData(0, 0, image.width, image.height).data;
      const colours = new Set<number>();
      let light = 0;
      let accentPixels = 0;
      for (let i = 0; i < px.length; i += 4) {
        colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
        if (px[i] + px[i + 1] + px[i + 2] > 3 * 160) light++;
        if ([0, 1, 2].every((k) => Math.abs(px[i + k] - accent[k]) < 40)) accentPixels++;
      }
      return { width: image.width, height: image.height, colours: colours.size, lightShare: light / (px.length / 4), accentPixels };
    },
    [base64, accent] as const,
  );
}
