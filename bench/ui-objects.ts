// How fast the Objects view draws a heavy listing, in Chromium, against a plain page in the same run.
//   list: from the listing reply's arrival to the painted list of 100 objects of 50 KB text each,
//   against a plain page that parses the same reply and puts the same pretty JSON into 100 <pre> at once;
//   edit: how many other cards' JSON blocks change when the edit box of one card opens (should be 0).
// Prints medians and the ratio (target: at most 1.5). Run after the interface build: `npm run bench:ui-objects`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { AFTER_PAINT, median } from './page_timing.js';

const OBJECTS = 100;
const TEXT_BYTES = 50 * 1024;
const ROUNDS = 5;

async function measureWorkbench(page: Page, uiUrl: string, sandboxUrl: string): Promise<{ list: number; redrawn: number }> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('tab', { name: 'Objects' }).and(page.locator(':enabled')).click();
  await page.getByRole('combobox', { name: 'Limit' }).selectOption('100');
  await page.locator('.object-card').first().waitFor();
  const painted = page.evaluate(`new Promise((resolve) => {
    const afterPaint = ${AFTER_PAINT};
    const before = performance.getEntriesByType('resource').length;
    const observer = new MutationObserver(() => {
      if (document.querySelectorAll('.object-card .object-pre').length !== ${OBJECTS}) return;
      if (performance.getEntriesByType('resource').length === before) return;
      observer.disconnect();
      afterPaint().then(resolve);
    });
    observer.observe(document.body, { childList: true, subtree: true });
  })`) as Promise<number>;
  await page.getByRole('tab', { name: 'Objects' }).click();
  const paintedAt = await painted;
  const replyAt = (await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => e.name.includes('/v1/objects?')).pop().responseEnd`,
  )) as number;

  // Open the edit box of the first card and count changes inside the other cards' JSON blocks.
  const redrawn = page.evaluate(`new Promise((resolve) => {
    const pres = [...document.querySelectorAll('.object-card .object-pre')].slice(1);
    let changed = 0;
    const observer = new MutationObserver((records) => { changed += records.length; });
    for (const pre of pres) observer.observe(pre, { childList: true, characterData: true, subtree: true });
    const afterPaint = ${AFTER_PAINT};
    const wait = () => document.querySelector('.object-edit-textarea') ? afterPaint().then(() => { observer.disconnect(); resolve(changed); }) : setTimeout(wait, 5);
    wait();
  })`) as Promise<number>;
  await page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }).click();
  return { list: paintedAt - replyAt, redrawn: await redrawn };
}

async function measureBaseline(page: Page, uiUrl: string, sandboxUrl: string): Promise<number> {
  await page.goto(uiUrl);
  return page.evaluate(`(async () => {
    const afterPaint = ${AFTER_PAINT};
    document.body.innerHTML = '<div class="json-list"></div>';
    await afterPaint();
    const reply = await fetch(${JSON.stringify(`${sandboxUrl}/v1/objects?class=Doc&limit=${OBJECTS}`)});
    const text = await reply.text();
    const start = performance.now();
    const fragment = document.createDocumentFragment();
    for (const object of JSON.parse(text).objects) {
      const pre = document.createElement('pre');
      pre.className = 'object-pre';
      pre.textContent = JSON.stringify(object, null, 2);
      fragment.append(pre);
    }
    document.querySelector('.json-list').append(fragment);
    return (await afterPaint()) - start;
  })()`) as Promise<number>;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  const store = new Map<string, import('../sandbox/src/model.js').StoredObject>();
  const { normaliseClass } = await import('../sandbox/src/schema.js');
  sandbox.db.addClass(normaliseClass({ class: 'Doc', properties: [{ name: 'text', dataType: ['text'] }, { name: 'n', dataType: ['int'] }] }, sandbox.db, { modules: [] }));
  for (let i = 0; i < OBJECTS; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    const words = Array.from({ length: TEXT_BYTES / 8 }, (_, k) => `w${(i * 7 + k) % 9973}`.padEnd(7, 'x')).join(' ');
    store.set(id, { class: 'Doc', id, properties: { text: words.slice(0, TEXT_BYTES), n: i }, creationTimeUnix: 1, lastUpdateTimeUnix: 1 });
  }
  for (const [id, obj] of store) sandbox.db.objectsOf('Doc').set(id, obj);

  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const list: number[] = [];
  const redrawn: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const w = await measureWorkbench(page, ui.url, sandbox.url);
    list.push(w.list);
    redrawn.push(w.redrawn);
    baseline.push(await measureBaseline(page, ui.url, sandbox.url));
  }
  const base = median(baseline);
  console.log(`objects: ${OBJECTS} x ${TEXT_BYTES} B of text, rounds: ${ROUNDS} (medians)`);
  console.log(`baseline, 100 <pre> at once:       ${base.toFixed(1)} ms`);
  console.log(`listing reply -> painted list:     ${median(list).toFixed(1)} ms  ratio ${(median(list) / base).toFixed(2)} (target <= 1.5)`);
  console.log(`other cards' JSON changed when one edit box opens: ${Math.max(...redrawn)} mutation records (target 0)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
