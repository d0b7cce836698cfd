// The Backups view against the real server with the backup-filesystem module (a folder of this test's
// own): two collections backed up and followed to SUCCESS, a restore refused while one still exists (the
// server's message shown), and the collection restored after its deletion with the same objects.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { connectLocal, openWorkbench, railNames, scanAccessibility } from '../workbench.js';
import { sendJson, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let server: WeaviateServer;

const send = (method: string, path: string, body?: unknown) => sendJson(server.url, method, path, body);

/** A collection's objects with their vectors, in id order, without the times the server stamps. */
async function objectsOf(collection: string): Promise<unknown[]> {
  const { objects } = (await send('GET', `/v1/objects?class=${collection}&limit=100&include=vector`)) as { objects: { id: string }[] };
  return objects.map(({ id, properties, vector }: Record<string, unknown>) => ({ id, properties, vector })).sort((a, b) => String(a.id).localeCompare(String(b.id)));
}

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  server = await startRealServer(cleanup, { backups: true });
  browser = cleanup.add(await launchBrowser());
  for (const name of ['Books', 'Films']) {
    await send('POST', '/v1/schema', { class: name, vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }, { name: 'year', dataType: ['int'] }] });
    await send('POST', '/v1/batch/objects', {
      objects: Array.from({ length: 5 }, (_, i) => ({ class: name, properties: { title: `${name} ${i}`, year: 1990 + i }, vector: [i, 1, 0.5] })),
    });
  }
});
afterAll(() => cleanup.run());

const progress = (page: Page) => page.locator('#backup-progress-title');

/** Asks to restore a backup's collections (all, or only `only`) and confirms. */
async function restore(page: Page, id: string, only: string[]): Promise<void> {
  await page.getByRole('button', { name: `Restore ${id}` }).click();
  const dialog = page.getByRole('alertdialog');
  await dialog.getByRole('radio', { name: 'Only the chosen' }).check();
  for (const name of only) await dialog.getByRole('checkbox', { name }).check();
  expect(await dialog.locator('#restore-confirm-text').textContent()).toBe(`Restore ${only.join(', ')} from backup ${id} on filesystem?`);
  await dialog.getByRole('button', { name: 'Restore', exact: true }).click();
}

test('two collections backed up; a restore over an existing one fails with the server\'s message; restored after its deletion with the same objects', async () => {
  const before = await objectsOf('Books');
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  await connectLocal(page, server.url);
  await page.getByRole('button', { name: 'Backups', exact: true }).click();
  const table = page.getByRole('table', { name: 'Backups on filesystem' });
  await table.getByText('No backups yet.').waitFor();

  await page.getByRole('textbox', { name: 'Backup id' }).fill('two-collections');
  await page.getByRole('radiogroup', { name: 'Backup collections' }).getByRole('radio', { name: 'Only the chosen' }).check();
  for (const name of ['Books', 'Films']) await page.locator('.backup-form').getByRole('checkbox', { name }).check();
  await page.getByRole('button', { name: 'Create backup' }).click();
  await expect.poll(() => progress(page).textContent(), { timeout: 30_000 }).toBe('Backup two-collections on filesystem: SUCCESS');
  const row = table.locator('tbody tr', { hasText: 'two-collections' });
  await expect.poll(() => row.locator('td').nth(0).textContent()).toBe('SUCCESS');
  expect((await row.locator('td').nth(1).textContent())?.split(', ').sort()).toEqual(['Books', 'Films']);
  expect((await scanAccessibility(page)).blocking).toEqual([]);

  // Books still exists: the server starts the restore and then fails it; its message is shown as it is.
  await restore(page, 'two-collections', ['Books']);
  await expect.poll(() => progress(page).textContent(), { timeout: 30_000 }).toBe('Restore of two-collections on filesystem: FAILED');
  const { error } = (await send('GET', '/v1/backups/filesystem/two-collections/restore')) as { error: string };
  expect(error).toContain('Books already exists');
  expect(await page.locator('.backup-progress .error-message').textContent()).toBe(error);

  await send('DELETE', '/v1/schema/Books');
  await page.getByRole('button', { name: 'Refresh schema' }).click();
  await expect.poll(() => railNames(page)).toEqual(['Films']);
  await page.getByRole('button', { name: 'Backups', exact: true }).click();
  await restore(page, 'two-collections', ['Books']);
  await expect.poll(() => progress(page).textContent(), { timeout: 30_000 }).toBe('Restore of two-collections on filesystem: SUCCESS');
  expect(await objectsOf('Books')).toEqual(before);
  expect(before).toHaveLength(5);
  // The restored collection joins the rail without a reload.
  await expect.poll(async () => (await railNames(page)).sort()).toEqual(['Books', 'Films']);
  expectQuiet();
  await page.close();
});
