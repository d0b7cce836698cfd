// How fast the Overview draws a large schema, in Chromium, against a plain page in the same run.
//   workbench: from the schema reply's arrival to the painted Overview of 300 collections with 30
//              properties each (the summary, 300 cards, 9,000 table rows; the rail is redrawn too);
//   baseline:  the same page before connecting, which reads the same reply and puts the Overview's
//              markup, captured from the workbench, into the content panel as static HTML at once.
// Prints the medians and their ratio (target: at most 2). Run after the interface build:
// `npm run bench:ui-overview`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';
import { normaliseClass } from '../sandbox/src/schema.js';

const COLLECTIONS = 300;
const PROPERTIES = 30;
const ROUNDS = 7;
const TYPES = ['text', 'int', 'number', 'boolean', 'date', 'text[]'];

async function connectPage(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
}

/** Connects and returns the time from the reply's arrival to the painted Overview, and the Overview's markup. */
async function measureWorkbench(page: Page, uiUrl: string, sandboxUrl: string): Promise<{ ms: number; markup: string }> {
  await connectPage(page, uiUrl, sandboxUrl);
  const painted = page.evaluate(paintedWhen(`document.querySelectorAll('.overview-card').length === ${COLLECTIONS}`)) as Promise<number>;
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/schema')).pop().responseEnd`,
  )) as number;
  const markup = (await page.evaluate(`document.querySelector('.content-panel').innerHTML`)) as string;
  return { ms: paintedAt - replyAt, markup };
}

async function measureBaseline(page: Page, uiUrl: string, sandboxUrl: string, markup: string): Promise<number> {
  await connectPage(page, uiUrl, sandboxUrl);
  // The page as it is before connecting; the reply is read and parsed as the workbench reads it, then the
  // whole Overview goes into the content panel in one step.
  return page.evaluate(
    async ({ url, html, afterPaintSource }) => {
      const afterPaint = (0, eval)(afterPaintSource) as () => Promise<number>;
      const panel = document.querySelector('.content-panel')!;
      await afterPaint();
      const reply = await fetch(url);
      const text = await reply.text();
      const start = performance.now();
      const schema = JSON.parse(text) as { classes: unknown[] };
      if (schema.classes.length !== 300) throw new Error('unexpected schema');
      panel.innerHTML = html;
      return (await afterPaint()) - start;
    },
    { url: `${sandboxUrl}/v1/schema`, html: markup, afterPaintSource: AFTER_PAINT },
  );
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  for (let i = 0; i < COLLECTIONS; i++) {
    const properties = Array.from({ length: PROPERTIES }, (_, p) => ({
      name: `field${String(p).padStart(2, '0')}`,
      description: p % 3 === 0 ? `Field ${p} of collection ${i}` : undefined,
      dataType: [TYPES[p % TYPES.length]],
    }));
    sandbox.db.addClass(normaliseClass({ class: `Collection${String(i).padStart(3, '0')}`, description: `Collection number ${i}`, properties }, sandbox.db, { modules: [] }));
  }
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const workbench: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const w = await measureWorkbench(page, ui.url, sandbox.url);
    workbench.push(w.ms);
    baseline.push(await measureBaseline(page, ui.url, sandbox.url, w.markup));
  }
  const base = median(baseline);
  const wb = median(workbench);
  console.log(`collections: ${COLLECTIONS} x ${PROPERTIES} properties, rounds: ${ROUNDS} (medians)`);
  console.log(`baseline, static Overview markup at once: ${base.toFixed(1)} ms`);
  console.log(`connect reply -> painted Overview:        ${wb.toFixed(1)} ms  ratio ${(wb / base).toFixed(2)} (target <= 2)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
