// The Backups view against the sandbox, which has no backup module: the view says which server setting
// enables one, and offers no backup to create.

import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, openWorkbench } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());

test('without a backup module the view names the setting that enables one', async () => {
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  expect(await page.getByRole('button', { name: 'Backups', exact: true }).count()).toBe(0);
  await connectLocal(page, sandbox.url);
  await page.getByRole('button', { name: 'Backups', exact: true }).click();
  const note = page.locator('.backup-module-missing');
  await note.waitFor();
  expect(await note.textContent()).toMatch(/^This server has no backup module\. .*ENABLE_MODULES=backup-filesystem with BACKUP_FILESYSTEM_PATH set to a folder/);
  expect(await page.getByRole('button', { name: 'Create backup' }).count()).toBe(0);
  expect(await page.getByRole('tab', { name: 'Backups' }).count()).toBe(0);
  expectQuiet();
  await page.close();
});
