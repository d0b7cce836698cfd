// The Tenants view against the sandbox: the table and its filters, adding a tenant and inserting into it,
// deactivating and activating, deleting, the server's refusals, the chooser's Activate, and 10,000 tenants.
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { tenantFlowTests } from './tenant_flows.js';
import { connectLocal, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

async function openTicket() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  await opened.page.getByRole('button', { name: /^Ticket/ }).click();
  return opened;
}

test('the Tenants tab is enabled for a multi-tenant collection only', async () => {
  const { page, expectQuiet } = await openTicket();
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await page.getByRole('button', { name: /^Recipe/ }).click();
  expect(await page.getByRole('tab', { name: 'Tenants' }).isDisabled()).toBe(true);
  expect(await page.getByRole('tab', { name: 'Schema' }).getAttribute('aria-selected')).toBe('true');
  expectQuiet();
  await page.close();
});

tenantFlowTests({
  url: () => sandbox.url,
  openTicket,
  async openConnected() {
    const opened = await openWorkbench(browser.context, ui.url);
    await connectLocal(opened.page, sandbox.url);
    return opened;
  },
});

test('a list of names read from a file adds every tenant, a hundred per request', async () => {
  const { page, expectQuiet } = await openTicket();
  await page.getByRole('tab', { name: 'Tenants' }).click();
  const names = Array.from({ length: 150 }, (_, i) => `f${String(i).padStart(3, '0')}`);
  const since = await lastRequestSeq(sandbox);
  await page.getByLabel('Read names from a file').setInputFiles({ name: 'tenants.txt', mimeType: 'text/plain', buffer: Buffer.from(names.join('\n')) });
  await page.getByRole('checkbox', { name: 'Add as inactive' }).check();
  await page.getByRole('button', { name: 'Add tenants' }).click();
  await expect.poll(() => page.locator('.tenant-notice').textContent()).toBe('Added 150 tenants.');
  const posts = (await sandboxRequests(sandbox, since)).filter((r) => r.method === 'POST' && r.path === '/v1/schema/Ticket/tenants');
  expect(posts.map((r) => (JSON.parse(r.body) as unknown[]).length)).toEqual([100, 50]);
  expect(JSON.parse(posts[0]!.body)[0]).toEqual({ name: 'f000', activityStatus: 'INACTIVE' });
  await expect.poll(() => page.locator('.tenant-summary').textContent()).toBe('153 of 153 tenants shown · 0 selected');
  expectQuiet();
  await page.close();
});
