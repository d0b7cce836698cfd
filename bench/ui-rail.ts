// How fast the rail draws a large schema, in Chromium, against a plain page in the same run.
//   connect: from the schema reply's arrival to the painted rail of 2,000 collections;
//   filter:  from a keystroke in the collection filter to the painted list;
// each against the baseline: a plain page that parses the same reply and puts the same 2,000
// buttons into the document at once. Prints the medians and their ratios (target: at most 2).
// Run after the interface build: `npm run bench:ui-rail`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';
import { normaliseClass } from '../sandbox/src/schema.js';

const COLLECTIONS = 2000;
const ROUNDS = 7;

async function measureWorkbench(page: Page, uiUrl: string, sandboxUrl: string): Promise<{ connect: number; filter: number }> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  // Watch the rail: the first time it holds every collection, take the time after the next paint.
  const painted = page.evaluate(paintedWhen(`document.querySelectorAll('.class-tree .class-item').length === ${COLLECTIONS}`)) as Promise<number>;
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  const paintedAt = await painted;
  const replyAt = await page.evaluate(`performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/schema')).pop().responseEnd`) as number;

  // One keystroke that narrows the list to the collections whose name contains "7".
  const expected = Array.from({ length: COLLECTIONS }, (_, i) => name(i)).filter((n) => n.toLowerCase().includes('7')).length;
  const filtered = page.evaluate(`new Promise((resolve) => {
    const afterPaint = ${AFTER_PAINT};
    const box = document.querySelector('.class-search');
    let start = 0;
    box.addEventListener('keydown', () => { start = performance.now(); }, { capture: true, once: true });
    const observer = new MutationObserver(() => {
      if (document.querySelectorAll('.class-tree .class-item').length !== ${expected}) return;
      observer.disconnect();
      afterPaint().then((end) => resolve(end - start));
    });
    observer.observe(document.body, { childList: true, subtree: true });
  })`) as Promise<number>;
  await page.getByRole('searchbox', { name: 'Search collections' }).press('7');
  return { connect: paintedAt - replyAt, filter: await filtered };
}

async function measureBaseline(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await page.goto(uiUrl);
  // The same style sheet and markup, without the workbench: fetch, parse, insert 2,000 buttons at once, paint.
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    document.body.innerHTML = '<div class="compass-shell"><aside class="left-rail"><section class="nav-section"><div class="class-tree"></div></section></aside></div>';
    await afterPaint();
    const reply = await fetch(${JSON.stringify(sandboxUrl + '/v1/schema')});
    const text = await reply.text();
    const start = performance.now();
    const classes = JSON.parse(text).classes;
    const icon = '<svg width="23" height="23" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.85"><ellipse cx="12" cy="5" rx="8" ry="3"/><path d="M4 5v4.5c0 1.66 3.58 3 8 3s8-1.34 8-3V5"/><path d="M4 9.5V14c0 1.66 3.58 3 8 3s8-1.34 8-3V9.5"/><path d="M4 14v4.5c0 1.66 3.58 3 8 3s8-1.34 8-3V14"/></svg>';
    const fragment = document.createDocumentFragment();
    for (const c of classes) {
      const button = document.createElement('button');
      button.className = 'class-item';
      button.innerHTML = '<span class="collection-icon">' + icon + '</span><span class="class-item-text"><span class="class-item-name"></span><span class="class-item-fields"></span></span>';
      button.querySelector('.class-item-name').textContent = c.class;
      button.querySelector('.class-item-fields').textContent = (c.properties || []).length + ' fields';
      fragment.append(button);
    }
    document.querySelector('.class-tree').append(fragment);
    return (await afterPaint()) - start;
  })()`) as Promise<number>;
}

function name(i: number): string {
  return `Collection${String(i).padStart(4, '0')}`;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  for (let i = 0; i < COLLECTIONS; i++) {
    sandbox.db.addClass(normaliseClass({ class: name(i), properties: [{ name: 'title', dataType: ['text'] }, { name: 'rank', dataType: ['int'] }] }, sandbox.db, { modules: [] }));
  }
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const connect: number[] = [];
  const filter: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const w = await measureWorkbench(page, ui.url, sandbox.url);
    connect.push(w.connect);
    filter.push(w.filter);
    baseline.push(await measureBaseline(page, ui.url, sandbox.url));
  }
  const base = median(baseline);
  console.log(`collections: ${COLLECTIONS}, rounds: ${ROUNDS} (medians)`);
  console.log(`baseline, 2,000 buttons at once: ${base.toFixed(1)} ms`);
  console.log(`connect reply -> painted rail:   ${median(connect).toFixed(1)} ms  ratio ${(median(connect) / base).toFixed(2)} (target <= 2)`);
  console.log(`filter keystroke -> painted:     ${median(filter).toFixed(1)} ms  ratio ${(median(filter) / base).toFixed(2)} (target <= 2)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
