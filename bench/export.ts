// The export of 100,000 objects from the sandbox to JSON Lines in Chromium, against reading the same
// pages through the listing's cursor with no writing at all, in the same run (target: at least 0.5x
// the rate). Prints objects per second and the ratio. Run after the interface build: `npm run bench:export`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { fillWide, openWide } from './explorer_data.js';
import { median } from './page_timing.js';

const OBJECTS = 100_000;
/** The export's own page size (EXPORT_PAGE_SIZE of the Objects view). */
const EXPORT_PAGE_SIZE = 500;
const ROUNDS = 3;

async function openObjects(page: Page, uiUrl: string, sandboxUrl: string): Promise<void> {
  await openWide(page, uiUrl, sandboxUrl);
  await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
}

/** Seconds from pressing Export to the finished download. */
async function measureExport(page: Page): Promise<number> {
  const start = performance.now();
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 600_000 }), page.getByRole('button', { name: 'Export', exact: true }).click()]);
  await download.path();
  return (performance.now() - start) / 1000;
}

/** Seconds to read every page through the cursor in the page, parsing each reply and keeping nothing. */
function measureFetchOnly(page: Page, sandboxUrl: string): Promise<number> {
  return page.evaluate(`(async () => {
    const start = performance.now();
    let after = '';
    for (;;) {
      const reply = await fetch(${JSON.stringify(`${sandboxUrl}/v1/objects?class=Wide&limit=${EXPORT_PAGE_SIZE}&include=vector`)} + (after ? '&after=' + after : ''));
      const objects = JSON.parse(await reply.text()).objects ?? [];
      if (objects.length < ${EXPORT_PAGE_SIZE}) break;
      after = objects[objects.length - 1].id;
    }
    return (performance.now() - start) / 1000;
  })()`) as Promise<number>;
}

const sandbox = await startSandbox();
const ui = await serveUi();
const browser = await launchBrowser();
try {
  fillWide(sandbox, OBJECTS);
  const page = await browser.context.newPage();
  const exported: number[] = [];
  const fetched: number[] = [];
  await openObjects(page, ui.url, sandbox.url);
  for (let round = 0; round < ROUNDS; round++) {
    exported.push(await measureExport(page));
    fetched.push(await measureFetchOnly(page, sandbox.url));
  }
  const exportRate = OBJECTS / median(exported);
  const fetchRate = OBJECTS / median(fetched);
  console.log(`export of ${OBJECTS} objects in pages of ${EXPORT_PAGE_SIZE}, rounds: ${ROUNDS} (medians)`);
  console.log(`reading the pages only: ${fetchRate.toFixed(0)} objects/s`);
  console.log(`export to JSON Lines:   ${exportRate.toFixed(0)} objects/s  ratio ${(exportRate / fetchRate).toFixed(2)} (target >= 0.5)`);
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
