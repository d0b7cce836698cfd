// How the object counts of 2,000 collections arrive and draw, in Chromium, against a plain page in the
// same run. The workbench connects to a sandbox holding 2,000 collections and asks their counts after
// the rail is drawn; measured are the number of count requests (target: one), the time from the count
// reply's arrival to the painted counts in the rail and on the Overview, and the longest task of the page
// from that reply to the paint (a long task is one over 50 ms). The baseline puts the same 2,000 count
// texts into the drawn rail at once. Prints the medians and the ratio. Run after the interface build:
// `npm run bench:ui-counts`.

import type { Page } from 'playwright-core';
import { launchBrowser, sandboxRequests, serveUi, startSandbox } from '../e2e/harness.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';
import { normaliseClass } from '../sandbox/src/schema.js';

const COLLECTIONS = 2000;
const ROUNDS = 5;

const name = (i: number) => `Collection${String(i).padStart(4, '0')}`;

/** In the page: records every task over 50 ms with its end time. */
const WATCH_LONG_TASKS = `(() => {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, end: e.startTime + e.duration, duration: e.duration });
  }).observe({ type: 'longtask' });
  // The moment the counts go into the page: the task that draws them is the one around it.
  const observer = new MutationObserver(() => {
    if (!document.querySelector('.class-item-count')) return;
    window.__countsAt = performance.now();
    observer.disconnect();
  });
  observer.observe(document.body, { childList: true, subtree: true });
})()`;

interface Round {
  requests: number;
  ms: number;
  /** The longest task between the count reply and the paint (it may be the Overview's card batches). */
  longest: number;
  /** The task that put the counts into the page; 0 when it was not a long task. */
  counts_task: number;
}

async function measureWorkbench(page: Page, uiUrl: string, sandboxUrl: string, since: number): Promise<Round> {
  await page.goto(uiUrl);
  await page.evaluate(WATCH_LONG_TASKS);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  const painted = page.evaluate(paintedWhen(`document.querySelectorAll('.class-tree .class-item-count').length === ${COLLECTIONS}`)) as Promise<number>;
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/graphql')).pop().responseEnd`,
  )) as number;
  const tasks = (await page.evaluate('window.__longTasks')) as { start: number; end: number; duration: number }[];
  const longest = Math.max(0, ...tasks.filter((t) => t.end > replyAt && t.start < paintedAt).map((t) => t.duration));
  const countsAt = (await page.evaluate('window.__countsAt')) as number;
  const counts_task = tasks.find((t) => t.start <= countsAt && countsAt <= t.end)?.duration ?? 0;
  const counting = (await sandboxRequests(sandboxHandle, since)).filter((r) => r.path === '/v1/graphql' && r.body.includes('Aggregate'));
  return { requests: counting.length, ms: paintedAt - replyAt, longest, counts_task };
}

/** The drawn rail without counts; then the same 2,000 count texts put into it at once. */
async function measureBaseline(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await page.goto(uiUrl);
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    document.body.innerHTML = '<div class="compass-shell"><aside class="left-rail"><section class="nav-section"><div class="class-tree"></div></section></aside></div>';
    const tree = document.querySelector('.class-tree');
    for (let i = 0; i < ${COLLECTIONS}; i++) {
      const button = document.createElement('button');
      button.className = 'class-item';
      button.innerHTML = '<span class="class-item-text"><span class="class-item-name"></span><span class="class-item-fields">2 fields</span></span>';
      tree.append(button);
    }
    await afterPaint();
    const reply = await fetch(${JSON.stringify(sandboxUrl + '/v1/graphql')}, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ query: '{ Aggregate { ' + Array.from({ length: ${COLLECTIONS} }, (_, i) => 'c' + i + ': Collection' + String(i).padStart(4, '0') + ' { meta { count } }').join(' ') + ' } }' }),
    });
    const text = await reply.text();
    const start = performance.now();
    const data = JSON.parse(text).data.Aggregate;
    const texts = tree.querySelectorAll('.class-item-text');
    for (let i = 0; i < ${COLLECTIONS}; i++) {
      const count = document.createElement('span');
      count.className = 'class-item-count';
      count.textContent = data['c' + i][0].meta.count + ' objects';
      texts[i].append(count);
    }
    return (await afterPaint()) - start;
  })()`) as Promise<number>;
}

const sandboxHandle = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  const db = sandboxHandle.db;
  for (let i = 0; i < COLLECTIONS; i++) {
    db.addClass(normaliseClass({ class: name(i), properties: [{ name: 'title', dataType: ['text'] }, { name: 'rank', dataType: ['int'] }] }, db, { modules: [] }));
    const now = Date.now();
    for (let j = 0; j < i % 4; j++) {
      const id = `00000000-0000-4000-8000-${String(i * 10 + j).padStart(12, '0')}`;
      db.objectsOf(name(i)).set(id, { class: name(i), id, properties: { title: 't', rank: j }, creationTimeUnix: now, lastUpdateTimeUnix: now });
    }
  }
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const rounds: Round[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const since = (await sandboxRequests(sandboxHandle)).at(-1)?.seq ?? 0;
    rounds.push(await measureWorkbench(page, ui.url, sandboxHandle.url, since));
    baseline.push(await measureBaseline(page, ui.url, sandboxHandle.url));
  }
  const base = median(baseline);
  const ms = median(rounds.map((r) => r.ms));
  console.log(`collections: ${COLLECTIONS}, rounds: ${ROUNDS} (medians)`);
  console.log(`count requests per connect:            ${rounds.map((r) => r.requests).join(', ')} (target: 1)`);
  console.log(`baseline, 2,000 count texts at once:   ${base.toFixed(1)} ms`);
  console.log(`count reply -> painted rail and cards: ${ms.toFixed(1)} ms  ratio ${(ms / base).toFixed(2)}`);
  console.log(`longest task from the reply to the paint: median ${median(rounds.map((r) => r.longest)).toFixed(0)} ms, ` +
    `worst ${Math.max(...rounds.map((r) => r.longest)).toFixed(0)} ms (0: no task over 50 ms)`);
  console.log(`the task that draws the counts:          median ${median(rounds.map((r) => r.counts_task)).toFixed(0)} ms, ` +
    `worst ${Math.max(...rounds.map((r) => r.counts_task)).toFixed(0)} ms (0: no task over 50 ms)`);
} finally {
  await browser.close();
  await ui.close();
  await sandboxHandle.close();
}
