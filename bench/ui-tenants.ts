// The Tenants view with 100,000 tenants in Chromium, against a plain page in the same run:
//   first paint: once the opened collection is counted, from the tenant list reply's arrival (its responseEnd) to the painted table, against a page
//                that parses the same reply and puts a static table of the rows in view into the page at once,
//                timed from its reply's arrival in the same way;
//   filter keystroke: from the input event of one more character in the name filter to the painted table,
//                against the plain page filtering the same list by name and drawing the rows in view again.
// Target for both: at most 2x. Prints medians and ratios. Run after the interface build: `npm run bench:ui-tenants`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { normaliseClass } from '../sandbox/src/schema.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';

const TENANTS = 100_000;
const IN_VIEW = 16;
const ROUNDS = 5;
/** The filter is typed a character at a time; each keystroke after the first is timed. */
const FILTER = '12345';
const name_of = (i: number) => `t${String(i).padStart(6, '0')}`;
const NAMES = Array.from({ length: TENANTS }, (_, i) => name_of(i));
const shown_after = (filter: string) => NAMES.filter((n) => n.includes(filter)).length;

async function openTenants(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: /^Many/ }).click();
  // Opening the collection counts its objects (a request per hundred active tenants); the view is timed
  // after that, not while those replies come in.
  await page.waitForFunction(() => {
    const count = [...document.querySelectorAll('.class-item')].find((item) => item.querySelector('.class-item-name')?.textContent === 'Many')?.querySelector('.class-item-count');
    return count?.textContent?.endsWith('objects') || count?.textContent?.includes('objects ·');
  }, undefined, { timeout: 120_000 });
  // Those requests filled the page's resource timing buffer, which then records no more.
  await page.evaluate(() => performance.clearResourceTimings());
  const painted = page.evaluate(paintedWhen(`document.querySelector('.tenant-table')?.getAttribute('aria-rowcount') === '${TENANTS + 1}'`)) as Promise<number>;
  await page.getByRole('tab', { name: 'Tenants' }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/schema/Many/tenants')).pop().responseEnd`,
  )) as number;
  return paintedAt - replyAt;
}

/** Types FILTER into the view's filter a key at a time; the time of each keystroke but the first. */
async function measureFilter(page: Page): Promise<number[]> {
  const times: number[] = [];
  for (let at = 1; at <= FILTER.length; at++) {
    const text = FILTER.slice(0, at);
    const expected = `${shown_after(text).toLocaleString('en-US')} of`;
    const took = (await page.evaluate(`(async () => {
      const painted = ${paintedWhen(`document.querySelector('.tenant-summary')?.textContent.startsWith(${JSON.stringify(expected)})`, ', characterData: true')};
      const input = document.querySelector('input[aria-label="Filter tenants"]');
      const start = performance.now();
      input.value = ${JSON.stringify(text)};
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return (await painted) - start;
    })()`)) as number;
    if (at > 1) times.push(took);
  }
  return times;
}

/** The plain page: the static table's first paint, then the same keystrokes filtering the parsed list. */
async function measureStatic(page: Page, uiUrl: string, sandboxUrl: string): Promise<{ paint: number; keys: number[] }> {
  await page.goto(uiUrl);
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    document.body.innerHTML = '<input><p></p><div class="box"></div>';
    await afterPaint();
    const url = ${JSON.stringify(`${sandboxUrl}/v1/schema/Many/tenants`)};
    const text = await (await fetch(url)).text();
    const start = performance.getEntriesByName(url).pop().responseEnd;
    const list = JSON.parse(text);
    const draw = (rows) => {
      const table = document.createElement('table');
      for (const t of rows.slice(0, ${IN_VIEW})) {
        const row = table.insertRow();
        row.insertCell().textContent = t.name;
        row.insertCell().textContent = t.activityStatus;
        row.insertCell().textContent = '';
      }
      document.querySelector('p').textContent = rows.length + ' shown';
      document.querySelector('.box').replaceChildren(table);
    };
    draw(list);
    const paint = (await afterPaint()) - start;
    const input = document.querySelector('input');
    input.addEventListener('input', () => draw(list.filter((t) => t.name.toLowerCase().includes(input.value.toLowerCase()))));
    const keys = [];
    const filter = ${JSON.stringify(FILTER)};
    for (let at = 1; at <= filter.length; at++) {
      const begin = performance.now();
      input.value = filter.slice(0, at);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      const took = (await afterPaint()) - begin;
      if (at > 1) keys.push(took);
    }
    return { paint, keys };
  })()`) as Promise<{ paint: number; keys: number[] }>;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  sandbox.db.addClass(normaliseClass({ class: 'Many', vectorizer: 'none', multiTenancyConfig: { enabled: true }, properties: [{ name: 'title', dataType: ['text'] }] }, sandbox.db, { modules: [] }));
  const tenants = sandbox.db.tenantsOf('Many');
  NAMES.forEach((name, i) => tenants.set(name, i % 10 === 9 ? 'COLD' : 'HOT'));
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const paint: number[] = [];
  const keys: number[] = [];
  const basePaint: number[] = [];
  const baseKeys: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    paint.push(await openTenants(page, ui.url, sandbox.url));
    keys.push(...(await measureFilter(page)));
    const base = await measureStatic(page, ui.url, sandbox.url);
    basePaint.push(base.paint);
    baseKeys.push(...base.keys);
  }
  console.log(`tenants: ${TENANTS}, rounds: ${ROUNDS} (medians); filter typed: "${FILTER}"`);
  console.log(`first paint: static table ${median(basePaint).toFixed(1)} ms, Tenants view ${median(paint).toFixed(1)} ms  ratio ${(median(paint) / median(basePaint)).toFixed(2)} (target <= 2)`);
  console.log(`filter keystroke: static table ${median(baseKeys).toFixed(1)} ms, Tenants view ${median(keys).toFixed(1)} ms  ratio ${(median(keys) / median(baseKeys)).toFixed(2)} (target <= 2)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
