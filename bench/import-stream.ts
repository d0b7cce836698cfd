// A streamed CSV import through the Insert view, in Chromium against the real Weaviate server, against the
// official Python client's batch import of the same file into the same server in the same run.
//   page: from pressing "Import into ..." after the preview to the status "Imported ..." (every batch answered);
//   client: from opening the file to the end of its dynamic batch (CSV read with Python's csv module);
//   target: ratio page / client at most 1.0; the page's JavaScript heap (peak, sampled through the
//   DevTools protocol every 100 ms during the page's import) under 300 MB.
// Both collections hold the same four text properties; each side imports into its own, counted after.
// Sizes: `npm run bench:import-stream -- 10000 1000000` (default 10000 100000). The client is installed
// into build/bench-venv with pip on the first run.
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Cleanup, launchBrowser, serveUi } from '../e2e/harness.js';
import { dropAllCollections, startRealServer } from '../e2e/real/servers.js';
import { STREAM_BYTES } from '../ui/insert/stream_preview.ts';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(10_000, 100_000);
const root = fileURLToPath(new URL('..', import.meta.url));
const venv = path.join(root, 'build', 'bench-venv');
const python = path.join(venv, 'bin', 'python');
if (!existsSync(python)) {
  execFileSync('python3', ['-m', 'venv', venv], { stdio: 'inherit' });
  execFileSync(path.join(venv, 'bin', 'pip'), ['install', '-q', 'weaviate-client'], { stdio: 'inherit' });
}

/**
 * A CSV of `rows` rows (about 80 bytes each), written in blocks; the notes of a small file are longer, so
 * that it is above the size from which the page streams a file (smaller ones go into the editor).
 */
function csvFile(folder: string, rows: number): string {
  const pad = 'x'.repeat(Math.max(0, Math.ceil((STREAM_BYTES * 1.05) / rows) - 80));
  const file = path.join(folder, `rows-${rows}.csv`);
  writeFileSync(file, 'title,category,price,note\n');
  const categories = ['books', 'garden', 'kitchen', 'toys'];
  for (let from = 1; from <= rows; from += 100_000) {
    const lines: string[] = [];
    for (let i = from; i < Math.min(rows + 1, from + 100_000); i++) {
      lines.push(`"Item ${i}, edition ${i % 7}",${categories[i % 4]},${(i * 37) % 10000 / 100},plain note number ${i} of the benchmark${pad}`);
    }
    writeFileSync(file, `${lines.join('\n')}\n`, { flag: 'a' });
  }
  return file;
}

const cleanup = new Cleanup();
const folder = mkdtempSync(path.join(os.tmpdir(), 'kestrin-import-bench-'));
try {
  const ui = cleanup.add(await serveUi());
  const real = await startRealServer(cleanup);
  const session = cleanup.add(await launchBrowser());
  const count = async (name: string): Promise<number> => {
    const reply = await fetch(`${real.url}/v1/graphql`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ query: `{ Aggregate { ${name} { meta { count } } } }` }),
    });
    return ((await reply.json()) as { data: { Aggregate: Record<string, [{ meta: { count: number } }]> } }).data.Aggregate[name]![0].meta.count;
  };

  for (const rows of sizes) {
    // Each size into new collections: the page would choose an earlier one, as it fits the rows.
    await dropAllCollections(real.url);
    const file = csvFile(folder, rows);
    const mb = (statSync(file).size / 1024 / 1024).toFixed(1);

    const page = await session.context.newPage();
    await page.goto(ui.url);
    await page.getByRole('textbox', { name: 'Connection URI' }).fill(real.url);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('tab', { name: 'Insert' }).and(page.locator(':enabled')).click();
    await page.locator('.file-input input[type="file"]').setInputFiles(file);
    const start_button = page.getByRole('button', { name: /^Import into / });
    await start_button.waitFor({ timeout: 120_000 });
    const collection = (await start_button.textContent())!.replace('Import into ', '');

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    let peak = 0;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const { metrics } = await cdp.send('Performance.getMetrics');
        peak = Math.max(peak, metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    })();
    const started = performance.now();
    await start_button.click();
    await page.locator('.stream-status', { hasText: /^(Imported|Import stopped)/ }).waitFor({ timeout: 3_600_000 });
    const page_ms = performance.now() - started;
    sampling = false;
    await sampler;
    const status = await page.locator('.stream-status').textContent();
    await page.close();

    // The client after the page: were its collection there first, the page would choose it, as it fits the rows.
    // Run without blocking this process, which serves the server's inference endpoint.
    const { stdout } = await promisify(execFile)(python, [path.join(root, 'bench', 'import_stream_client.py'), String(real.port), String(real.grpcPort), file, `Py${rows}`], {
      encoding: 'utf8',
      maxBuffer: 1 << 24,
    });
    const client = JSON.parse(stdout.trim().split('\n').pop()!) as {
      ms: number;
      failed: number;
    };

    const [ours, theirs] = [await count(collection), await count(`Py${rows}`)];
    console.log(`${rows} rows (${mb} MB CSV)`);
    console.log(`  page:   ${page_ms.toFixed(0)} ms, ${ours} objects; ${status}`);
    console.log(`  client: ${client.ms.toFixed(0)} ms, ${theirs} objects, ${client.failed} failed`);
    console.log(`  ratio page / client: ${(page_ms / client.ms).toFixed(2)} (target <= 1.0)`);
    console.log(`  page's peak JS heap during the import: ${(peak / 1024 / 1024).toFixed(0)} MB (target < 300 MB)`);
  }
} finally {
  await cleanup.run();
  rmSync(folder, { recursive: true, force: true });
}
