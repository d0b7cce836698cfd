// How fast the GraphQL console shows a large reply, in Chromium, against a plain page in the same run.
//   workbench: from the arrival of a 5 MB GraphQL reply to the painted result block of the console;
//   baseline:  the same page with the console open, which fetches the same reply, reads it, writes the
//              same indented text and sets it into the console's result block directly.
// Both replies come from the sandbox through the same request. Prints the medians and their ratio
// (target: at most 1.5). Run after the interface build: `npm run bench:ui-json`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox, type Sandbox } from '../e2e/harness.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';

const TARGET_BYTES = 5 * 1024 * 1024;
const ROUNDS = 7;

/** A Get reply of article-like objects, as the database writes it (members in alphabetical order). */
function bigReply(): string {
  const objects: object[] = [];
  let size = 0;
  for (let i = 0; size < TARGET_BYTES; i++) {
    const object = {
      _additional: { distance: i % 7 === 0 ? null : 0.1 + (i % 100) / 1000, id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}` },
      body: `Article ${i} on robots, oceans and music: ${'a long body text that repeats '.repeat(6)}`,
      published: i % 2 === 0,
      rating: (i % 50) / 10,
      tags: ['robots', 'music', `tag${i % 13}`],
      title: `Title number ${i}`,
      wordCount: 100 + i,
    };
    size += JSON.stringify(object).length + 1;
    objects.push(object);
  }
  return JSON.stringify({ data: { Get: { Article: objects } } });
}

const answerNextQuery = (sandbox: Sandbox, body: string) =>
  fetch(`${sandbox.url}/__sandbox/faults`, {
    method: 'POST',
    body: JSON.stringify({ method: 'POST', path: '/v1/graphql', status: 200, body, contentType: 'application/json' }),
  });

async function openConsole(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  // The console asks for the schema when shown; the reply of the query measured must not go to that.
  const introspected = page.waitForResponse((r) => r.url().endsWith('/v1/graphql') && (r.request().postData() ?? '').includes('__schema'));
  await page.getByRole('tab', { name: 'GraphQL' }).and(page.locator(':enabled')).click();
  await page.locator('.query-result.no-result').waitFor();
  await introspected;
}

async function measureWorkbench(page: Page, uiUrl: string, sandbox: Sandbox, body: string): Promise<number> {
  await openConsole(page, uiUrl, sandbox.url);
  await answerNextQuery(sandbox, body);
  const painted = page.evaluate(
    paintedWhen(`document.querySelector('.query-result:not(.no-result)')`, ', attributes: true, characterData: true'),
  ) as Promise<number>;
  await page.getByRole('button', { name: 'Run query' }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/v1/graphql')).pop().responseEnd`,
  )) as number;
  const shown = (await page.evaluate(`document.querySelector('.query-result').textContent.length`)) as number;
  if (shown < body.length) throw new Error('the result block does not hold the whole reply');
  return paintedAt - replyAt;
}

async function measureBaseline(page: Page, uiUrl: string, sandbox: Sandbox, body: string): Promise<number> {
  await openConsole(page, uiUrl, sandbox.url);
  await answerNextQuery(sandbox, body);
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    const block = document.querySelector('.query-result');
    const url = ${JSON.stringify(`${sandbox.url}/v1/graphql`)};
    const reply = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ query: '{}' }) });
    const text = await reply.text();
    block.textContent = JSON.stringify(JSON.parse(text), null, 2);
    const paintedAt = await afterPaint();
    const replyAt = performance.getEntriesByType('resource').filter((e) => e.name === url).pop().responseEnd;
    return paintedAt - replyAt;
  })()`) as Promise<number>;
}

const sandbox = await startSandbox({ demo: true, maxBodyBytes: 64 * 1024 * 1024 });
const ui = await serveUi();
const browser = await launchBrowser();
try {
  const body = bigReply();
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const workbench: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    workbench.push(await measureWorkbench(page, ui.url, sandbox, body));
    baseline.push(await measureBaseline(page, ui.url, sandbox, body));
  }
  const base = median(baseline);
  const wb = median(workbench);
  console.log(`reply: ${(body.length / 1024 / 1024).toFixed(2)} MB, rounds: ${ROUNDS} (medians)`);
  console.log(`baseline, the pretty text set into the block: ${base.toFixed(1)} ms`);
  console.log(`reply -> painted result block:                ${wb.toFixed(1)} ms  ratio ${(wb / base).toFixed(2)} (target <= 1.5)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
