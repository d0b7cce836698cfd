// How fast the insert editor answers a typed character in a 100,000-line document, against the same in
// a 100-line one, in Chromium against the sandbox: from the key press to the next painted frame, with the
// text the editor hands to the workbench on every edit. Both documents come from CSV imports (25 rows
// and 25,000 rows, four lines each). Medians of 40 key presses each, the two sizes alternating in
// rounds of 10; target: ratio at most 1.2. Run after the interface build: `npm run bench:editor-typing`.

import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { median } from './page_timing.js';

const ROUNDS = 4;
const PRESSES = 10;

const csv = (rows: number) => 'title,wordCount\n' + Array.from({ length: rows }, (_, i) => `Row ${i},${i}`).join('\n');

/** Fills the editor from a CSV of `rows` rows and waits until it holds them (4 lines per row, 2 more). */
async function load(page: Page, rows: number): Promise<void> {
  await page.locator('.file-input input').setInputFiles({ name: 'typing.csv', mimeType: 'text/csv', buffer: Buffer.from(csv(rows)) });
  await page.waitForFunction(`document.querySelector('.insert-editor .cm-content')?.cmTile?.root?.view?.state.doc.lines === ${rows * 4 + 2}`, undefined, { timeout: 120_000 });
}

/** Types `PRESSES` characters in the middle of the document; the time from each key press to the next paint. */
async function type_round(page: Page): Promise<number[]> {
  await page.evaluate(`(() => {
    // The cursor goes to the middle of the document, inside a title.
    const view = document.querySelector('.insert-editor .cm-content').cmTile.root.view;
    const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2) - 1);
    view.focus();
    view.dispatch({ selection: { anchor: line.to - 2 }, scrollIntoView: true });
    window.__typing = [];
    if (!window.__typing_watch) {
      window.__typing_watch = true;
      document.addEventListener('keydown', (event) => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.__typing.push(performance.now() - start), 0));
      }, { capture: true });
    }
  })()`);
  // Let the page settle (the scroll's own frame) before the first key.
  await page.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)))');
  for (let i = 0; i < PRESSES; i++) {
    await page.keyboard.press('x');
    await page.waitForFunction(`window.__typing.length === ${i + 1}`);
  }
  return page.evaluate('window.__typing') as Promise<number[]>;
}

const ui = await serveUi();
const sandbox = await startSandbox({ demo: true });
const session = await launchBrowser();
try {
  const pages: Record<'small' | 'large', Page> = {} as Record<'small' | 'large', Page>;
  for (const [size, rows] of [['small', 25], ['large', 25_000]] as const) {
    const page = await session.context.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(ui.url);
    await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandbox.url);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('tab', { name: 'Insert' }).and(page.locator(':enabled')).click();
    await page.getByRole('textbox', { name: 'JSON editor' }).waitFor();
    await load(page, rows);
    pages[size] = page;
  }
  const times: Record<'small' | 'large', number[]> = { small: [], large: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const size of ['small', 'large'] as const) {
      await pages[size].bringToFront();
      times[size].push(...(await type_round(pages[size])));
    }
  }
  const small = median(times.small);
  const large = median(times.large);
  console.log(`key press to next frame, 102-line document: median ${small.toFixed(1)} ms (${times.small.length} presses)`);
  console.log(`key press to next frame, 100,002-line document: median ${large.toFixed(1)} ms (${times.large.length} presses)`);
  console.log(`ratio 100,000 lines / 100 lines: ${(large / small).toFixed(2)} (target <= 1.2)`);
} finally {
  await session.close();
  await sandbox.close();
  await ui.close();
}
