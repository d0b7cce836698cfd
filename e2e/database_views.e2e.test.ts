// The views of the whole database against the sandbox: the Backups view says which server setting enables
// a backup module (the sandbox has none), the Aliases view lists none; both pass the accessibility scan.

import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connectLocal, openWorkbench, scanAccessibility } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());

test('without a backup module the Backups view names the setting that enables one; the Aliases view lists none', async () => {
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  expect(await page.getByRole('button', { name: 'Backups', exact: true }).count()).toBe(0);
  await connectLocal(page, sandbox.url);
  await page.getByRole('button', { name: 'Backups', exact: true }).click();
  const note = page.locator('.backup-module-missing');
  await note.waitFor();
  expect(await note.textContent()).toMatch(/^This server has no backup module\. .*ENABLE_MODULES=backup-filesystem with BACKUP_FILESYSTEM_PATH set to a folder/);
  expect(await page.getByRole('button', { name: 'Create backup' }).count()).toBe(0);
  expect(await page.getByRole('tab', { name: 'Backups' }).count()).toBe(0);
  expect((await scanAccessibility(page)).blocking).toEqual([]);

  await page.getByRole('button', { name: 'Aliases', exact: true }).click();
  await page.getByRole('table', { name: 'Aliases' }).getByText('No aliases yet.').waitFor();
  expect(await page.getByRole('button', { name: 'Create alias' }).isDisabled()).toBe(true);
  expect((await scanAccessibility(page)).blocking).toEqual([]);
  expectQuiet();
  await page.close();
});
