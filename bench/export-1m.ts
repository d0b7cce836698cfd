// The export of a large collection (1,000,000 objects unless a number is given) from the real Weaviate
// server, against the official Python client's iterator on the same server in the same run:
//   data: generated objects with small properties (vectorizer none, no vectors), loaded through the batch API;
//   ours: the Objects view's whole-collection export to JSON Lines in Chromium, from pressing Export to the
//         finished download (the page's download of blob parts: headless Chromium has no save picker);
//   theirs: the client's iterator (cursor over gRPC) with vectors, each object written as a JSON line
//           (bench/export_python.py, in a virtual environment under build/ made on the first run);
//   printed: both times, the ratio ours / theirs (target: at most 1.0) and the page's peak JavaScript heap
//            during the export (target: under 300 MB).
// Run after the interface build: `npm run bench:export-1m [-- 100000]`.

import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, serveUi } from '../e2e/harness.js';
import { startInferenceEndpoint } from '../sandbox/src/inference.js';
import { startWeaviate } from '../scripts/weaviate-server.js';

const COUNT = Number(process.argv[2] ?? 1_000_000);
const BATCH = 2_000;
const CONCURRENT_BATCHES = 4;
const VENV = path.resolve('build/bench-venv');
const PYTHON = path.join(VENV, 'bin/python');

/** The virtual environment with the official client, made once. */
function pythonClient(): void {
  if (existsSync(PYTHON)) return;
  execFileSync('python3', ['-m', 'venv', VENV], { stdio: 'inherit' });
  execFileSync(path.join(VENV, 'bin/pip'), ['install', '--quiet', 'weaviate-client'], { stdio: 'inherit' });
}

async function post(url: string, body: unknown): Promise<unknown> {
  const reply = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`POST ${url} answered ${reply.status}: ${text.slice(0, 500)}`);
  return JSON.parse(text);
}

/** COUNT objects in batches, a few at a time; any object the server refuses ends the bench. */
async function load(url: string): Promise<void> {
  await post(`${url}/v1/schema`, {
    class: 'Item',
    vectorizer: 'none',
    properties: [
      { name: 'title', dataType: ['text'] },
      { name: 'n', dataType: ['int'] },
      { name: 'ok', dataType: ['boolean'] },
    ],
  });
  let next = 0;
  const started = performance.now();
  async function worker(): Promise<void> {
    while (next < COUNT) {
      const from = next;
      next = Math.min(COUNT, next + BATCH);
      const objects = Array.from({ length: next - from }, (_, k) => ({ class: 'Item', properties: { title: `item ${from + k}`, n: from + k, ok: (from + k) % 2 === 0 } }));
      const results = (await post(`${url}/v1/batch/objects`, { objects })) as { result?: { errors?: unknown } }[];
      const refused = results.find((r) => r.result?.errors);
      if (refused) throw new Error(`the server refused an object: ${JSON.stringify(refused.result)}`);
    }
  }
  await Promise.all(Array.from({ length: CONCURRENT_BATCHES }, worker));
  console.log(`loaded ${COUNT} objects in ${((performance.now() - started) / 1000).toFixed(1)} s`);
}

pythonClient();
const ui = await serveUi();
// The server waits for its inference endpoint at start, though the bench's collection vectorizes nothing.
const inference = await startInferenceEndpoint();
const server = await startWeaviate({ inferenceUrl: inference.url });
const browser = await launchBrowser();
const scratch = mkdtempSync(path.join(os.tmpdir(), 'kestrin-export-bench-'));
try {
  await load(server.url);

  // Run without blocking this process, which serves the server's inference endpoint (its meta is asked at connect).
  const theirs = JSON.parse(
    (await promisify(execFile)(PYTHON, [path.resolve('bench/export_python.py'), '127.0.0.1', String(server.port), String(server.grpcPort), 'Item', path.join(scratch, 'python.jsonl')], {
      encoding: 'utf8',
      maxBuffer: 1 << 20,
    })).stdout,
  ) as { count: number; seconds: number };
  if (theirs.count !== COUNT) throw new Error(`the Python client read ${theirs.count} objects, not ${COUNT}`);

  const page = await browser.context.newPage();
  await page.goto(ui.url);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(server.url);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: /^Item/ }).click();
  await page.getByRole('tab', { name: 'Objects' }).click();
  await page.locator('.object-card').first().waitFor();
  await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
  await page.getByRole('combobox', { name: 'Export format' }).selectOption('JSON Lines');

  // The page's JavaScript heap, sampled while the export runs.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const heap = async () => ((await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0) / 1024 / 1024;
  const before = await heap();
  let peak = before;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await heap());
      await new Promise((r) => setTimeout(r, 100));
    }
  })();

  const start = performance.now();
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 3_600_000 }), page.getByRole('button', { name: 'Export', exact: true }).click()]);
  const file = path.join(scratch, 'workbench.jsonl');
  await download.saveAs(file);
  const ours = (performance.now() - start) / 1000;
  sampling = false;
  await sampler;
  const notice = await page.locator('.export-notice').textContent();
  if (notice !== `Exported ${COUNT} objects to Item.jsonl.`) throw new Error(`the export ended with: ${notice}`);

  console.log(`export of ${COUNT} objects to JSON Lines (${(statSync(file).size / 1024 / 1024).toFixed(0)} MB), real server ${server.version}`);
  console.log(`workbench:            ${ours.toFixed(1)} s  (${(COUNT / ours).toFixed(0)} objects/s)`);
  console.log(`Python client:        ${theirs.seconds.toFixed(1)} s  (${(COUNT / theirs.seconds).toFixed(0)} objects/s)`);
  console.log(`ratio ours / theirs:  ${(ours / theirs.seconds).toFixed(2)} (target <= 1.0)`);
  console.log(`page JS heap:         ${before.toFixed(0)} MB before, peak ${peak.toFixed(0)} MB during the export (target < 300 MB)`);
} finally {
  await browser.close();
  await server.close();
  await inference.close();
  await ui.close();
  rmSync(scratch, { recursive: true, force: true });
}
