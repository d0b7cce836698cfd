// Streamed imports in Chromium against the real Weaviate server: a large CSV imported in batches and
// counted, imported again without duplicates; an import cancelled, its window closed, and resumed from
// its checkpoint in a new page; rows the server refuses listed by line and saved as a file; and JSON Lines
// exports restored with their ids, vectors and tenants. A gate in front of the server can hold batches.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, openWorkbench } from '../workbench.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

/** A proxy that forwards every request, except that batch requests past the first `pass` wait until `release()`. */
interface Gate {
  url: string;
  /** Batch requests waiting. */
  held(): number;
  hold(pass: number): void;
  release(): void;
  close(): Promise<void>;
}

async function startGate(target: string): Promise<Gate> {
  const upstream = new URL(target);
  let pass = Number.POSITIVE_INFINITY;
  let waiting: (() => void)[] = [];
  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const forward = () => {
        const out = http.request(
          { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: { ...req.headers, host: upstream.host } },
          (reply) => {
            res.writeHead(reply.statusCode ?? 502, reply.statusMessage, reply.headers);
            reply.pipe(res);
          },
        );
        out.on('error', () => res.destroy());
        out.end(Buffer.concat(chunks));
      };
      if (req.url?.startsWith('/v1/batch/objects') && pass-- <= 0) waiting.push(forward);
      else forward();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    held: () => waiting.length,
    hold: (n) => (pass = n),
    release() {
      pass = Number.POSITIVE_INFINITY;
      const now = waiting;
      waiting = [];
      for (const go of now) go();
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;
let gate: Gate;
const folder = mkdtempSync(path.join(os.tmpdir(), 'kestrin-imports-'));

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  gate = cleanup.add(await startGate(real.url));
  browser = cleanup.add(await launchBrowser());
});
afterAll(async () => {
  await cleanup.run();
  rmSync(folder, { recursive: true, force: true });
});
beforeEach(() => dropAllCollections(real.url));

async function rest(method: string, route: string, body?: unknown) {
  const reply = await fetch(`${real.url}${route}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : undefined };
}

async function count(collection: string): Promise<number> {
  const reply = await rest('POST', '/v1/graphql', { query: `{ Aggregate { ${collection} { meta { count } } } }` });
  return reply.json.data.Aggregate[collection][0].meta.count;
}

/** Every id of a collection, through the listing's cursor. */
async function ids(collection: string): Promise<string[]> {
  const all: string[] = [];
  for (let after = ''; ; ) {
    const page = (await rest('GET', `/v1/objects?class=${collection}&limit=5000${after ? `&after=${after}` : ''}`)).json.objects as { id: string }[];
    if (page.length === 0) return all;
    all.push(...page.map((o) => o.id));
    after = page[page.length - 1]!.id;
  }
}

/** A CSV of `rows` rows, above the size from which files are streamed; written to a file (its time of change stays). */
function csvFile(name: string, rows: number): string {
  const lines = ['sku,title,price,note'];
  const pad = 'x'.repeat(200);
  for (let i = 1; i <= rows; i++) lines.push(`sku-${i},"Item ${i}, ed. ${i % 7}",${(i % 1000) / 10},"note ${i} ${pad}"`);
  const file = path.join(folder, name);
  writeFileSync(file, `${lines.join('\n')}\n`);
  return file;
}

async function openInsert(): Promise<Page> {
  const { page } = await openWorkbench(browser.context, ui.url);
  await connectLocal(page, gate.url);
  await page.getByRole('tab', { name: 'Insert' }).and(page.locator(':enabled')).click();
  return page;
}

const status = (page: Page) => page.locator('.stream-status');
const chooseFile = (page: Page, file: string | { name: string; mimeType: string; buffer: Buffer }) => page.locator('.file-input input[type="file"]').setInputFiles(file);

/** Starts the previewed import with `button` and waits until it has ended. */
async function runImport(page: Page, button: string | RegExp) {
  await page.getByRole('button', { name: button }).click();
  await expect.poll(() => status(page).textContent(), { timeout: 120_000 }).toMatch(/^(Imported|Import stopped)/);
  return status(page).textContent();
}

describe('streamed CSV imports', () => {
  test('50,000 rows go in batches into a new collection, and a second run updates them instead of adding', async () => {
    const rows = 50_000;
    const file = csvFile('products.csv', rows);
    const page = await openInsert();
    const workers: string[] = [];
    page.on('worker', (worker) => workers.push(worker.url()));
    await chooseFile(page, file);
    await page.getByRole('button', { name: 'Import into Products' }).waitFor();
    expect(await page.locator('.stream-preview th').allTextContents()).toEqual(['sku text', 'title text', 'price text', 'note text']);
    expect(await page.locator('.stream-preview tbody tr').count()).toBe(5);
    expect(await runImport(page, 'Import into Products')).toBe(`Imported into Products: ${rows.toLocaleString('en-US')} rows answered, 0 refused.`);
    expect(await count('Products')).toBe(rows);
    expect(await page.locator('.stream-batches li').count()).toBeGreaterThan(1);
    // The rows were read and written as batches off the page's thread.
    expect(workers.filter((url) => /batch_builder\.worker/.test(url))).toHaveLength(1);

    // No checkpoint is left once done: the next run starts afresh, and its ids are those of the first.
    await page.getByRole('button', { name: 'Close' }).click();
    await chooseFile(page, file);
    expect(await page.getByRole('button', { name: /^Resume/ }).count()).toBe(0);
    expect(await runImport(page, 'Import into Products')).toBe(`Imported into Products: ${rows.toLocaleString('en-US')} rows answered, 0 refused.`);
    expect(await count('Products')).toBe(rows);
    await page.close();
  });

  test('an import cancelled, its window closed, resumes in a new page from its checkpoint with no duplicate', async () => {
    const rows = 20_000;
    const file = csvFile('orders.csv', rows);
    let page = await openInsert();
    await chooseFile(page, file);
    await page.getByRole('combobox', { name: 'Ids from' }).selectOption('sku');
    gate.hold(2);
    await page.getByRole('button', { name: 'Import into Orders' }).click();
    await expect.poll(() => gate.held()).toBeGreaterThan(0);
    await expect.poll(() => status(page).textContent()).toMatch(/^Importing into Orders: [1-9][\d,]* rows answered/);
    await page.getByRole('button', { name: 'Cancel import' }).click();
    expect(await status(page).textContent()).toMatch(/^Import cancelled/);
    // Resumed after the rows answered without a gap (batches run side by side).
    const resume = (await page.getByRole('button', { name: /^Resume from row/ }).textContent())!;
    const answered = Number(resume.replace(/\D/g, '')) - 1;
    expect(answered).toBeGreaterThan(0);
    expect(answered).toBeLessThan(rows);
    await page.close();
    // The held batches reach the server after all (a connection the page dropped): the ids make them harmless.
    gate.release();
    const before = await ids('Orders');
    expect(before.length).toBeGreaterThanOrEqual(answered);

    page = await openInsert();
    await chooseFile(page, file);
    await page.getByRole('button', { name: resume }).waitFor();
    // The ids come from the column the first run used.
    expect(await page.getByRole('combobox', { name: 'Ids from' }).inputValue()).toBe('sku');
    expect(await runImport(page, /^Resume from row/)).toBe(`Imported into Orders: ${rows.toLocaleString('en-US')} rows answered, 0 refused.`);
    const after = await ids('Orders');
    expect([after.length, new Set(after).size, await count('Orders')]).toEqual([rows, rows, rows]);
    expect(before.every((id) => after.includes(id))).toBe(true);
    await page.close();
  });
});

describe('a URL source larger than the editor takes', () => {
  test.each([
    ['of a known length', true],
    ['of unknown length (sent in chunks)', false],
  ])('%s is streamed from the download, downloaded again for the run, and counted', async (_, with_length) => {
    // Just above the size from which a source is streamed.
    const rows = 18_000;
    const body = readFileSync(csvFile('download.csv', rows));
    const requests: string[] = [];
    const server = http.createServer((req, res) => {
      requests.push(req.url ?? '');
      res.writeHead(200, { 'Content-Type': 'text/csv', 'Access-Control-Allow-Origin': '*', ...(with_length ? { 'Content-Length': body.length } : {}) });
      for (let at = 0; at < body.length; at += 65536) res.write(body.subarray(at, at + 65536));
      res.end();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
    try {
      const page = await openInsert();
      await page.getByRole('textbox', { name: 'Import from URL' }).fill(`http://127.0.0.1:${(server.address() as AddressInfo).port}/files/download.csv`);
      await page.getByRole('button', { name: 'Import URL' }).click();
      await page.getByRole('button', { name: 'Import into Download' }).waitFor();
      expect(await page.locator('.stream-preview th').allTextContents()).toEqual(['sku text', 'title text', 'price text', 'note text']);
      expect(await page.locator('.stream-preview tbody tr').first().locator('td').first().textContent()).toBe('sku-1');
      expect(await runImport(page, 'Import into Download')).toBe(`Imported into Download: ${rows.toLocaleString('en-US')} rows answered, 0 refused.`);
      expect([await count('Download'), requests]).toEqual([rows, ['/files/download.csv', '/files/download.csv']]);
      await page.close();
    } finally {
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    }
  });
});

describe('JSON Lines', () => {
  test('rows the server refuses and lines that are not JSON are listed by line and saved as a file', async () => {
    expect((await rest('POST', '/v1/schema', { class: 'Measure', vectorizer: 'none', properties: [{ name: 'n', dataType: ['int'] }, { name: 'label', dataType: ['text'] }] })).status).toBe(200);
    const lines = ['{"n":1,"label":"a"}', '{"n":2,"label":"b"}', '{"n":"three","label":"c"}', '', '{"n":4,', '{"n":5,"label":"e"}'];
    const page = await openInsert();
    await page.getByRole('button', { name: /^Measure/ }).click();
    await chooseFile(page, { name: 'measure.jsonl', mimeType: 'application/x-ndjson', buffer: Buffer.from(lines.join('\n')) });
    expect(await runImport(page, 'Import into Measure')).toBe('Imported into Measure: 5 rows answered, 2 refused.');
    const listed = await page.getByRole('list', { name: 'Refused rows' }).locator('li').allTextContents();
    expect(listed.map((l) => l.replace(/:.*/, ''))).toEqual(['Line 3', 'Line 5']);
    expect(listed[0]).toMatch(/^Line 3: .*n/);
    expect(await count('Measure')).toBe(3);
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Save refused rows' }).click();
    const saved = await download;
    expect(saved.suggestedFilename()).toBe('measure.refused.jsonl');
    expect(readFileSync(await saved.path(), 'utf8')).toBe(`${lines[2]}\n${lines[4]}\n`);
    await page.close();
  });

  test('where the worker cannot start, the rows are read on the page\'s thread instead', async () => {
    const page = await openInsert();
    let refused = 0;
    await page.route(/batch_builder\.worker/, (route) => {
      refused++;
      return route.fulfill({ status: 404, body: '' });
    });
    const lines = Array.from({ length: 40 }, (_, i) => JSON.stringify({ name: `row ${i}`, rank: i }));
    await chooseFile(page, { name: 'fallback.jsonl', mimeType: '', buffer: Buffer.from(lines.join('\n')) });
    expect(await runImport(page, 'Import into Fallback')).toBe('Imported into Fallback: 40 rows answered, 0 refused.');
    expect([refused, await count('Fallback')]).toEqual([1, 40]);
    await page.close();
  });

  const vector = (i: number) => [i / 8, 1 - i / 8, 0.5];
  test.each([
    ['its own vectors', 'restored.jsonl', (i: number) => ({ vector: vector(i) })],
    ['named vectors and tenants', 'restored.ndjson', (i: number) => ({ vectors: { body: vector(i), title: [i, 2] }, tenant: i % 2 ? 'north' : 'south' })],
  ])('an export with %s, chosen in the file input, is restored into a new collection', async (_, name, extra) => {
    const objects = Array.from({ length: 30 }, (_, i) => ({
      class: 'Elsewhere',
      id: `00000000-0000-4000-8000-${String(i + 1).padStart(12, '0')}`,
      properties: { title: `Object ${i}`, rank: i },
      ...extra(i),
      creationTimeUnix: 1700000000000 + i,
      lastUpdateTimeUnix: 1700000000000 + i,
    }));
    const page = await openInsert();
    await chooseFile(page, { name, mimeType: '', buffer: Buffer.from(objects.map((o) => JSON.stringify(o)).join('\n') + '\n') });
    await page.getByRole('button', { name: 'Import into Restored' }).waitFor();
    expect(await page.locator('.stream-actions').textContent()).toContain('Ids: as in the file');
    expect(await runImport(page, 'Import into Restored')).toBe('Imported into Restored: 30 rows answered, 0 refused.');
    for (const object of objects) {
      const tenant = 'tenant' in object ? `&tenant=${object.tenant}` : '';
      const stored = (await rest('GET', `/v1/objects/Restored/${object.id}?include=vector${tenant}`)).json;
      expect({ id: stored.id, properties: stored.properties, vector: stored.vector, vectors: stored.vectors, tenant: stored.tenant }).toEqual({
        id: object.id,
        properties: object.properties,
        vector: 'vector' in object ? object.vector : undefined,
        vectors: 'vectors' in object ? object.vectors : undefined,
        tenant: 'tenant' in object ? object.tenant : undefined,
      });
    }
    await page.close();
  });
});
