// The Cluster view against a real three-node cluster: the nodes with the Raft leader and every node's
// shards, a replicated collection's shards with their replicas, a READONLY shard set READY from the view
// (a write works again), and a stopped node shown as not answering, then back.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, fillEditor, insertView, openWorkbench } from '../workbench.js';
import { startRecordingProxy, type RecordingProxy } from './proxy.js';
import { sendJson, startRealCluster, type WeaviateCluster } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let cluster: WeaviateCluster;
let proxy: RecordingProxy;

const send = (method: string, path: string, body?: unknown) => sendJson(cluster.url, method, path, body);

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  cluster = await startRealCluster(cleanup);
  browser = cleanup.add(await launchBrowser());
  proxy = cleanup.add(await startRecordingProxy(cluster.url));
  await send('POST', '/v1/schema', {
    class: 'Replicated',
    vectorizer: 'none',
    replicationConfig: { factor: 3 },
    properties: [{ name: 'title', dataType: ['text'] }],
  });
  await send('POST', '/v1/schema', { class: 'Single', vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }] });
  await send('POST', '/v1/batch/objects', {
    objects: Array.from({ length: 6 }, (_, i) => ({ class: 'Replicated', properties: { title: `t${i}` }, vector: [i, 1, 0] })),
  });
});
afterAll(() => cleanup.run());

async function openCluster(): Promise<Awaited<ReturnType<typeof openWorkbench>>> {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, cluster.url);
  await opened.page.getByRole('button', { name: /^Replicated/ }).click();
  await opened.page.getByRole('button', { name: 'Cluster', exact: true }).click();
  await opened.page.getByRole('table', { name: 'Nodes' }).waitFor();
  return opened;
}

const nodeRows = (page: Page) => page.getByRole('table', { name: 'Nodes' }).locator('tbody tr');
const rowTexts = async (page: Page) => (await nodeRows(page).allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());

test('the view lists the three healthy nodes, the Raft leader and each node\'s shards of a replicated collection', async () => {
  const { page, expectQuiet } = await openCluster();
  await expect.poll(() => nodeRows(page).count()).toBe(3);
  expect(await nodeRows(page).locator('th').evaluateAll((cells) => cells.map((c) => c.firstChild?.textContent))).toEqual(['node1', 'node2', 'node3']);
  expect((await rowTexts(page)).every((r) => r.includes('HEALTHY') && r.includes('1.39.3'))).toBe(true);
  expect(await page.locator('.leader-chip').count()).toBe(1);
  // Three shards (one per node by default), each replicated on all three nodes.
  for (const node of ['node1', 'node2', 'node3']) {
    await expect.poll(() => page.getByRole('table', { name: `Shards on ${node}` }).locator('tbody tr', { hasText: 'Replicated' }).count()).toBe(3);
  }
  const shards = page.getByRole('table', { name: 'Shards of Replicated' }).locator('tbody tr');
  expect(await shards.count()).toBe(3);
  for (const row of await shards.all()) expect(await row.locator('td').nth(3).textContent()).toBe('node1, node2, node3');
  const { replicationConfig } = (await send('GET', '/v1/schema/Replicated')) as { replicationConfig: { factor: number; asyncEnabled?: boolean } };
  expect(replicationConfig.factor).toBe(3);
  expect(await page.locator('.replication-line').textContent()).toBe(`Replication factor 3 · asynchronous replication ${replicationConfig.asyncEnabled ? 'on' : 'off'}`);
  // The total is the Aggregate count, not the sum over the replicas.
  await expect.poll(() => page.locator('#collection-shards-title .count-chip').textContent()).toBe('6 objects');
  expectQuiet();
  await page.close();
});

test('a shard set READONLY through the API shows as such and is set READY from the view; a write works again', async () => {
  const [shard] = (await send('GET', '/v1/schema/Replicated/shards')) as { name: string }[];
  await send('PUT', `/v1/schema/Replicated/shards/${shard!.name}`, { status: 'READONLY' });

  const { page, expectQuiet } = await openCluster();
  const row = page.getByRole('table', { name: 'Shards of Replicated' }).locator('tbody tr', { hasText: shard!.name });
  const status = row.locator('td').nth(1);
  await expect.poll(() => status.textContent()).toBe('READONLY');
  await page.getByRole('button', { name: `Set ${shard!.name} to READY` }).click();
  const dialog = page.getByRole('alertdialog');
  expect(await dialog.textContent()).toContain('DISK_USE_READONLY_PERCENTAGE');
  await dialog.getByRole('button', { name: 'Set READY' }).click();
  await expect.poll(() => status.textContent(), { timeout: 20_000 }).toBe('READY');
  expect(await row.getByRole('button').count()).toBe(0);
  await send('POST', '/v1/objects', { class: 'Replicated', properties: { title: 'accepted' }, vector: [9, 9, 9] });
  expectQuiet();
  await page.close();
});

test('a stopped node shows as not answering, and healthy again once started', async () => {
  const { page } = await openCluster();
  await expect.poll(() => nodeRows(page).count()).toBe(3);
  await cluster.nodes[2]!.stop();
  try {
    await page.getByRole('button', { name: 'Refresh cluster' }).click();
    await expect.poll(async () => (await rowTexts(page)).find((r) => r.startsWith('node3')) ?? '', { timeout: 30_000 }).toContain('UNAVAILABLE');
  } finally {
    await cluster.nodes[2]!.start();
  }
  await expect.poll(async () => (await rowTexts(page)).find((r) => r.startsWith('node3')) ?? '', { timeout: 30_000 }).toContain('HEALTHY');
  await page.close();
});

/** The Objects view of the replicated collection, through the recording proxy. */
async function openObjects() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, proxy.url);
  await opened.page.getByRole('button', { name: /^Replicated/ }).click();
  await opened.page.getByRole('tab', { name: 'Objects' }).click();
  await opened.page.locator('.object-card').first().waitFor();
  return opened;
}

async function browseAt(page: Page, level: string): Promise<void> {
  await page.getByRole('combobox', { name: 'Consistency level' }).selectOption(level);
  const since = proxy.lastSeq();
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await expect.poll(() => proxy.requests(since).filter((r) => r.path === '/v1/graphql' && r.body.includes('Get')).length).toBe(1);
  await expect.poll(() => page.getByRole('button', { name: 'Search', exact: true }).isEnabled()).toBe(true);
}

test('a replicated collection is read and written at each consistency level, QUORUM by default', async () => {
  const { page, expectQuiet } = await openObjects();
  expect(await page.getByRole('combobox', { name: 'Consistency level' }).inputValue()).toBe('QUORUM');
  for (const level of ['ONE', 'QUORUM', 'ALL']) {
    const since = proxy.lastSeq();
    await browseAt(page, level);
    const read = proxy.requests(since).find((r) => r.path === '/v1/graphql' && r.body.includes('Get'))!;
    expect(read.body).toContain(`consistencyLevel: ${level}`);
    expect(await page.locator('.object-card').count()).toBeGreaterThan(0);
    const card = page.locator('.object-card').first();
    await card.getByRole('button', { name: '✕ Delete' }).click();
    await card.getByRole('button', { name: '⚠ Confirm delete' }).click();
    await expect.poll(() => proxy.requests(since).filter((r) => r.method === 'DELETE').map((r) => r.query)).toEqual([`consistency_level=${level}`]);
  }
  expectQuiet();
  await page.close();
});

test('an insert into a replicated collection carries the chosen consistency level', async () => {
  const { page, expectQuiet } = await openObjects();
  await page.getByRole('tab', { name: 'Insert' }).click();
  await insertView.editor(page).waitFor();
  await page.getByRole('combobox', { name: 'Consistency level' }).selectOption('ONE');
  const since = proxy.lastSeq();
  await fillEditor(insertView.editor(page), '[{"title": "inserted at one"}]');
  await page.getByRole('button', { name: 'Insert', exact: true }).click();
  await expect.poll(() => insertView.tiles(page)).toContain('1');
  expect(proxy.requests(since).filter((r) => r.method === 'POST' && r.path === '/v1/batch/objects').map((r) => r.query)).toEqual(['consistency_level=ONE']);
  expectQuiet();
  await page.close();
});

test('with a node down, QUORUM reads and writes work and a write at ALL fails with the server\'s reason, without hanging', async () => {
  const { page, expectQuiet } = await openObjects();
  // Killed, the node does not leave the cluster: until the others declare it dead, ALL waits for it in vain.
  await cluster.nodes[2]!.stop({ crash: true });
  try {
    await page.getByRole('combobox', { name: 'Consistency level' }).selectOption('ALL');
    const card = page.locator('.object-card').first();
    await card.getByRole('button', { name: '✎ Edit' }).click();
    await fillEditor(card.getByRole('textbox'), '{"title": "at all"}');
    await card.getByRole('button', { name: '✓ Save' }).click();
    // The server gives up on the dead replica after its own timeout; the card says why and is free again.
    await expect.poll(() => card.locator('.error-message').textContent(), { timeout: 45_000 }).toContain('cannot achieve consistency level "ALL"');
    expect(await card.getByRole('button', { name: '✓ Save' }).isEnabled()).toBe(true);
    await card.getByRole('button', { name: 'Cancel' }).click();

    await browseAt(page, 'QUORUM');
    expect(await page.locator('.objects-view > .error-message').count()).toBe(0);
    expect(await page.locator('.object-card').count()).toBeGreaterThan(0);
  } finally {
    await cluster.nodes[2]!.start();
  }
  expectQuiet(/consistency_level=ALL/);
  await page.close();
}, 120_000);

test('the console completes consistencyLevel for a replicated collection only', async () => {
  const { page, expectQuiet } = await openObjects();
  await page.getByRole('tab', { name: 'GraphQL' }).click();
  await expect.poll(() => proxy.requests().some((r) => r.path === '/v1/graphql' && r.body.includes('__schema'))).toBe(true);
  const editor = page.getByRole('textbox', { name: 'GraphQL Query' });
  const options = page.locator('.cm-tooltip-autocomplete li');
  for (const [collection, offered] of [['Replicated', true], ['Single', false]] as const) {
    await editor.focus();
    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.insertText(`{ Get { ${collection}(limit: 1) { title } } }`);
    await page.keyboard.press('ControlOrMeta+Home');
    for (let i = 0; i < `{ Get { ${collection}(limit: 1`.length; i++) await page.keyboard.press('ArrowRight');
    await page.keyboard.type(', cons');
    if (offered) await expect.poll(() => options.allTextContents()).toContainEqual(expect.stringContaining('consistencyLevel'));
    else {
      // The list for another argument name shows what the server offers; consistencyLevel is not among it.
      await page.keyboard.press('Control+Space');
      await expect.poll(async () => (await options.count()) === 0 || !(await options.allTextContents()).some((t) => t.includes('consistencyLevel'))).toBe(true);
    }
    await page.keyboard.press('Escape');
  }
  expectQuiet();
  await page.close();
});
