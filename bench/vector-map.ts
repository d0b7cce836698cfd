// The Objects view's vector map of 10,000 vectors of 384 dimensions in Chromium, against the projection
// alone in a bare worker in the same page and run:
//   map:         from the start of the projection (the `map:project` mark, once the sample is read) to the
//                painted canvas of 10,000 points;
//   bare worker: a worker started from the same projection script, given the same vectors as one array,
//                until its reply (target: map at most 1.5x);
//   long tasks:  the main thread's tasks over 50 ms from "Draw map" (reading the sample included) to the
//                painted map (target: none over 100 ms).
// Prints medians and the ratio; exits with 1 when a target is missed. Run after the interface build:
// `npm run bench:vector-map`.

import os from 'node:os';
import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox, type Sandbox } from '../e2e/harness.js';
import { normaliseClass } from '../sandbox/src/schema.js';
import { AFTER_PAINT, median, paintedWhen } from './page_timing.js';

const COUNT = 10_000;
const DIMENSIONS = 384;
const GROUPS = 12;
const ROUNDS = 3;

/** Vectors around twelve centres, so that the map has something to show; a fixed seed gives one data set. */
function fillEmbedded(sandbox: Sandbox): void {
  sandbox.db.addClass(normaliseClass({ class: 'Embedded', vectorizer: 'none', properties: [{ name: 'group', dataType: ['text'] }] }, sandbox.db, { modules: [] }));
  let seed = 12345;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647 - 0.5;
  const centres = Array.from({ length: GROUPS }, () => Array.from({ length: DIMENSIONS }, random));
  const objects = sandbox.db.objectsOf('Embedded');
  for (let i = 0; i < COUNT; i++) {
    const id = `${(i * 2654435761 % 4294967296).toString(16).padStart(8, '0')}-0000-4000-8000-${i.toString(16).padStart(12, '0')}`;
    const group = i % GROUPS;
    const vector = centres[group]!.map((c) => Number((c + 0.3 * random()).toFixed(6)));
    objects.set(id, { class: 'Embedded', id, properties: { group: `group ${group}` }, vector, creationTimeUnix: 1, lastUpdateTimeUnix: 1 });
  }
}

async function openMap(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await page.goto(uiUrl);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: /^Embedded/ }).click();
  await page.getByRole('tab', { name: 'Objects' }).click();
  await page.locator('.object-card').first().waitFor();
  await page.getByRole('radio', { name: 'Map', exact: true }).check();
  await page.getByRole('combobox', { name: 'Colour by' }).selectOption('group');
}

/** One drawing of the map: projection to paint, and the long tasks from "Draw map" to the paint. */
async function measureMap(page: Page, uiUrl: string, sandboxUrl: string): Promise<{ map: number; long: number[] }> {
  await openMap(page, uiUrl, sandboxUrl);
  await page.evaluate(`window.__long = []; new PerformanceObserver((list) => window.__long.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask' })`);
  const painted = page.evaluate(paintedWhen(`document.querySelector('.map-canvas')?.dataset.points === '${COUNT}'`, ', attributes: true')) as Promise<number>;
  await page.getByRole('button', { name: 'Draw map' }).click();
  const paintedAt = await painted;
  const projectAt = (await page.evaluate(`performance.getEntriesByName('map:project').pop().startTime`)) as number;
  // Long tasks are reported after they end: one more frame lets the last arrive.
  await page.evaluate(AFTER_PAINT);
  return { map: paintedAt - projectAt, long: (await page.evaluate('window.__long')) as number[] };
}

/** The same sample's vectors projected by the projection script in a bare worker of this page. */
async function measureBare(page: Page, sandboxUrl: string): Promise<number> {
  return page.evaluate(`(async () => {
    const script = performance.getEntriesByType('resource').map((e) => e.name).find((name) => name.includes('map_worker'));
    let after = '';
    const rows = [];
    while (rows.length < ${COUNT}) {
      const page = await (await fetch(${JSON.stringify(sandboxUrl)} + '/v1/objects?class=Embedded&include=vector&limit=500' + (after ? '&after=' + after : ''))).json();
      rows.push(...page.objects.map((o) => o.vector));
      if (page.objects.length < 500) break;
      after = page.objects.at(-1).id;
    }
    const data = new Float32Array(rows.length * ${DIMENSIONS});
    rows.forEach((row, i) => data.set(row, i * ${DIMENSIONS}));
    const start = performance.now();
    const worker = new Worker(script, { type: 'module' });
    await new Promise((resolve) => {
      worker.onmessage = resolve;
      worker.postMessage({ kind: 'project', data, n: rows.length, d: ${DIMENSIONS} }, [data.buffer]);
    });
    const took = performance.now() - start;
    worker.terminate();
    return took;
  })()`) as Promise<number>;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
let failed = false;
try {
  fillEmbedded(sandbox);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const maps: number[] = [];
  const bare: number[] = [];
  const long: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const measured = await measureMap(page, ui.url, sandbox.url);
    maps.push(measured.map);
    long.push(...measured.long);
    bare.push(await measureBare(page, sandbox.url));
  }
  const ratio = median(maps) / median(bare);
  const longest = Math.max(0, ...long);
  // Other work on the machine slows every task alike; the load says how much to trust the long tasks.
  console.log(`vector map: ${COUNT} vectors x ${DIMENSIONS} dimensions, rounds: ${ROUNDS} (medians); load average ${os.loadavg()[0]!.toFixed(1)} on ${os.cpus().length} cores`);
  console.log(`projection alone in a bare worker:     ${median(bare).toFixed(1)} ms`);
  console.log(`map, projection start -> painted map:  ${median(maps).toFixed(1)} ms  ratio ${ratio.toFixed(2)} (target <= 1.5)`);
  console.log(`main-thread tasks over 50 ms while drawing (all rounds): ${long.length}, longest ${longest.toFixed(0)} ms (target: none over 100 ms)`);
  failed = ratio > 1.5 || longest > 100;
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
process.exit(failed ? 1 : 0);
