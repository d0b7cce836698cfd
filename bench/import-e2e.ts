// How fast a 100,000-row CSV file goes through the Insert view's file import until the editor holds the
// rows, in Chromium against the sandbox, against two baselines measured in the same page; and the longest
// time the page's main thread was blocked during the import.
//   import: from the file chooser's change event to the first paint after the editor holds every line;
//   stringify: JSON.stringify(rows, null, 2) of the same rows (parsed from JSON in the page beforehand);
//              target: ratio at most 3;
//   least import: papaparse's parse of the CSV + JSON.stringify of the rows + creating the editor's
//              document from that text; target: ratio at most 1.5.
// Medians of 5 rounds after one warm-up round (which creates the collection).
// Run after the interface build: `npm run bench:import-e2e`.

import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';
import { median } from './page_timing.js';

const ROWS = 100_000;
const ROUNDS = 5;

function generate(): { csv: string; rows: Record<string, string>[] } {
  const lines = ['title,category,price,count,note'];
  const rows: Record<string, string>[] = [];
  const categories = ['books', 'garden', 'kitchen', 'toys'];
  for (let i = 0; i < ROWS; i++) {
    const row = {
      title: `Item ${i}, edition ${i % 7}`,
      category: categories[i % categories.length]!,
      price: String((i * 37) % 10000 / 100),
      count: String(i % 500),
      note: i % 5 === 0 ? `said "hello"\nthen left` : `plain note ${i}`,
    };
    rows.push(row);
    const quote = (s: string) => (/[",\n]/.test(s) ? `"${s.replaceAll('"', '""')}"` : s);
    lines.push([row.title, row.category, row.price, row.count, row.note].map(quote).join(','));
  }
  return { csv: lines.join('\n') + '\n', rows };
}

interface Round {
  import_ms: number;
  longest_block_ms: number;
}

async function import_round(page: Page, csv: Buffer, lines: number): Promise<Round> {
  // A text script: functions compiled by tsx carry helpers that do not exist in the page.
  const measured = page.evaluate(`new Promise((resolve) => {
    let start = 0;
    let longest = 0;
    const blocks = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.startTime >= start) longest = Math.max(longest, entry.duration);
    });
    blocks.observe({ type: 'longtask' });
    document.addEventListener('change', () => (start = performance.now()), { capture: true, once: true });
    // The editor's document, found the way the editor's own lookup (EditorView.findFromDOM) finds it.
    const done = () => document.querySelector('.insert-editor .cm-content')?.cmTile?.root?.view?.state.doc.lines === ${lines};
    const observer = new MutationObserver(() => {
      if (!done()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        const end = performance.now();
        // Long tasks are reported after they end; give the last one a moment to arrive.
        setTimeout(() => {
          blocks.disconnect();
          resolve({ import_ms: end - start, longest_block_ms: longest });
        }, 200);
      }, 0));
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  })`) as Promise<Round>;
  await page.locator('.file-input input').setInputFiles({ name: 'bench-rows.csv', mimeType: 'text/csv', buffer: csv });
  return measured;
}

/** The least-import baseline, bundled for the page (papaparse and the editor's document code). */
async function least_import_script(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      minify: true,
      lib: { entry: fileURLToPath(new URL('./import_baseline_page.ts', import.meta.url)), formats: ['iife'], name: 'import_baseline' },
    },
  });
  const chunk = (Array.isArray(output) ? output : [output]).flatMap((o) => ('output' in o ? o.output : [])).find((c) => c.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the baseline script was not built');
  return chunk.code;
}

async function least_import_round(page: Page): Promise<number> {
  return page.evaluate('window.__import_baseline(window.__bench_csv)') as Promise<number>;
}

async function baseline_round(page: Page): Promise<number> {
  return page.evaluate(`(() => {
    const start = performance.now();
    const text = JSON.stringify(window.__bench_rows, null, 2);
    const ms = performance.now() - start;
    if (text.length < 10) throw new Error('no text');
    return ms;
  })()`) as Promise<number>;
}

const { csv, rows } = generate();
const csv_bytes = Buffer.from(csv);
const expected_lines = JSON.stringify(rows, null, 2).split('\n').length;

const baseline_script = await least_import_script();
const ui = await serveUi();
const sandbox = await startSandbox({ demo: true });
const session = await launchBrowser();
try {
  const page = await session.context.newPage();
  page.on('crash', () => console.error('the page crashed'));
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(ui.url);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandbox.url);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('tab', { name: 'Insert' }).and(page.locator(':enabled')).click();
  // The baselines run in a page of their own, so that their data does not weigh on the workbench's page.
  const base = await session.context.newPage();
  await base.evaluate(`window.__bench_rows = JSON.parse(${JSON.stringify(JSON.stringify(rows))})`);
  await base.evaluate((text) => ((window as unknown as { __bench_csv: string }).__bench_csv = text), csv);
  await base.addScriptTag({ content: baseline_script });

  // Warm-up: creates the collection; later rounds fit it as it is.
  const warm = await import_round(page, csv_bytes, expected_lines);
  const notice = await page.locator('.import-notice').textContent();
  console.log(`warm-up import ${warm.import_ms.toFixed(0)} ms; notice: ${notice}`);

  const imports: Round[] = [];
  const baselines: number[] = [];
  const least: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Another text first, so that the next import changes the editor again.
    await page.getByRole('button', { name: 'Reset template' }).click();
    await page.waitForFunction(`document.querySelector('.insert-editor .cm-content')?.cmTile?.root?.view?.state.doc.lines < 100`);
    imports.push(await import_round(page, csv_bytes, expected_lines));
    baselines.push(await baseline_round(base));
    least.push(await least_import_round(base));
  }
  const ours = median(imports.map((r) => r.import_ms));
  const theirs = median(baselines);
  const least_ms = median(least);
  console.log(`CSV file: ${(csv_bytes.length / 1024 / 1024).toFixed(1)} MB, ${ROWS} rows, ${expected_lines} editor lines`);
  console.log(`import through the page: median ${ours.toFixed(0)} ms (rounds ${imports.map((r) => r.import_ms.toFixed(0)).join(', ')})`);
  console.log(`JSON.stringify(rows, null, 2): median ${theirs.toFixed(0)} ms (rounds ${baselines.map((b) => b.toFixed(0)).join(', ')})`);
  console.log(`longest main-thread block during an import: ${Math.max(...imports.map((r) => r.longest_block_ms)).toFixed(0)} ms`);
  console.log(`papaparse + JSON.stringify + editor document: median ${least_ms.toFixed(0)} ms (rounds ${least.map((b) => b.toFixed(0)).join(', ')})`);
  console.log(`ratio import / stringify: ${(ours / theirs).toFixed(2)} (target <= 3)`);
  console.log(`ratio import / least import: ${(ours / least_ms).toFixed(2)} (target <= 1.5)`);
} finally {
  await session.close();
  await sandbox.close();
  await ui.close();
}
