// The Objects view's table of 10,000 rows x 10 properties in Chromium, against plain pages in the same run:
//   first paint: from the listing reply's arrival (its responseEnd) to the painted table, against a page that
//                parses the same reply and puts a static table of the rows in view (15) into the page at
//                once, timed from its reply's arrival in the same way (target: at most 2x);
//   scrolling:   animation frames per second over 3 s while the table's box scrolls, against a plain page
//                scrolling (target: at least 0.8x).
// Prints medians and ratios. Run after the interface build: `npm run bench:ui-table`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { fillWide, openWide, PROPERTIES } from './explorer_data.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';

const ROWS = 10_000;
const IN_VIEW = 15;
const ROUNDS = 5;
const FRAME_MS = 3000;

async function openTable(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await openWide(page, uiUrl, sandboxUrl);
  await page.getByRole('radio', { name: 'Table' }).check();
  await page.getByRole('combobox', { name: 'Limit' }).selectOption(String(ROWS));
}

async function measureTable(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await openTable(page, uiUrl, sandboxUrl);
  const painted = page.evaluate(paintedWhen(`document.querySelector('.object-table')?.getAttribute('aria-rowcount') === '${ROWS + 1}'`)) as Promise<number>;
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.includes('limit=${ROWS}')).pop().responseEnd`,
  )) as number;
  return paintedAt - replyAt;
}

async function measureStatic(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await page.goto(uiUrl);
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    document.body.innerHTML = '<div class="box"></div>';
    await afterPaint();
    const url = ${JSON.stringify(`${sandboxUrl}/v1/objects?class=Wide&limit=${ROWS}`)};
    const text = await (await fetch(url)).text();
    // From the reply's arrival, as the table is timed: the browser takes tens of milliseconds more to hand
    // the body of a few megabytes to the page, which both pages wait for.
    const start = performance.getEntriesByName(url).pop().responseEnd;
    const objects = JSON.parse(text).objects;
    const table = document.createElement('table');
    for (const object of objects.slice(0, ${IN_VIEW})) {
      const row = table.insertRow();
      row.insertCell().textContent = object.id;
      for (const value of Object.values(object.properties)) row.insertCell().textContent = String(value);
    }
    document.querySelector('.box').append(table);
    return (await afterPaint()) - start;
  })()`) as Promise<number>;
}

/** Frames per second while `target` (a script expression for an element, or the window) scrolls up and down. */
function scrollRate(page: Page, target: string): Promise<number> {
  return page.evaluate(`new Promise((resolve) => {
    const box = ${target};
    let frames = 0;
    let step = 40;
    const start = performance.now();
    function tick(now) {
      frames++;
      const max = box.scrollHeight - box.clientHeight;
      if (box.scrollTop + step > max || box.scrollTop + step < 0) step = -step;
      box.scrollTop += step;
      if (now - start < ${FRAME_MS}) requestAnimationFrame(tick);
      else resolve((frames * 1000) / (now - start));
    }
    requestAnimationFrame(tick);
  })`) as Promise<number>;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  fillWide(sandbox, ROWS);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const table: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    table.push(await measureTable(page, ui.url, sandbox.url));
    baseline.push(await measureStatic(page, ui.url, sandbox.url));
  }
  await openTable(page, ui.url, sandbox.url);
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await page.locator(`.object-table[aria-rowcount="${ROWS + 1}"]`).waitFor({ timeout: 60_000 });
  const tableFps = await scrollRate(page, `document.querySelector('.object-table-scroll')`);
  await page.setContent(`<!doctype html><title>plain</title>${'<p style="font: 17px sans-serif">A plain page.</p>'.repeat(2000)}`);
  const plainFps = await scrollRate(page, 'document.scrollingElement');

  console.log(`table: ${ROWS} rows x ${PROPERTIES} properties, rounds: ${ROUNDS} (medians)`);
  console.log(`static table of the ${IN_VIEW} rows in view: ${median(baseline).toFixed(1)} ms`);
  console.log(`listing reply -> painted table:        ${median(table).toFixed(1)} ms  ratio ${(median(table) / median(baseline)).toFixed(2)} (target <= 2)`);
  console.log(`scrolling: plain page ${plainFps.toFixed(1)} fps, table ${tableFps.toFixed(1)} fps  ratio ${(tableFps / plainFps).toFixed(2)} (target >= 0.8)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
