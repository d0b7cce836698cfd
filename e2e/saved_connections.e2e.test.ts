// Saved connections in a browser tab against the sandbox: the list kept in local storage and restored,
// filling the form, connecting, the window's colour, editing, deleting, export and import; and at every
// step no key in the page's storage or the exported file. The quick switcher (Ctrl+K) from the keyboard.

import { readFile, writeFile } from 'node:fs/promises';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, startSandbox, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { openWorkbench, railNames, scanAccessibility, setEndpoint } from './workbench.js';

const CLUSTER_KEY = 'cluster-key-5f2a9c';
const PROVIDER_KEY = 'sk-provider-8d1e7b';
const STORAGE_KEY = 'kestrin-ui-connections';
const DEMO = ['Article', 'Movie', 'Product', 'Recipe', 'Ticket'];

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let local: Sandbox;
let secured: Sandbox;
const scratch = mkdtempSync(path.join(tmpdir(), 'kestrin-saved-'));

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  local = cleanup.add(await startSandbox({ demo: true }));
  secured = cleanup.add(await startSandbox({ demo: true, apiKeys: [CLUSTER_KEY] }));
  browser = cleanup.add(await launchBrowser());
});
afterAll(async () => {
  await cleanup.run();
  rmSync(scratch, { recursive: true, force: true });
});

interface StoredEntry {
  id: string;
  name: string;
  endpoint_text: string;
  connection_type: string;
  colour: string;
  default_collection: string;
  remember_key: boolean;
}

/** Everything the page keeps in its storage, as one text, and the saved list in it. */
async function storage(page: Page): Promise<{ all: string; list: StoredEntry[] }> {
  const { all, saved } = await page.evaluate((key) => {
    const dump = (store: Storage) => Array.from({ length: store.length }, (_, i) => `${store.key(i)}=${store.getItem(store.key(i)!)}`).join('\n');
    return { all: `${dump(localStorage)}\n${dump(sessionStorage)}\n${document.cookie}`, saved: localStorage.getItem(key) };
  }, STORAGE_KEY);
  return { all, list: saved === null ? [] : (JSON.parse(saved) as { connections: StoredEntry[] }).connections };
}

function expectNoKey(text: string): void {
  expect(text).not.toContain(CLUSTER_KEY);
  expect(text).not.toContain(PROVIDER_KEY);
}

const savedNames = (page: Page) => page.getByRole('list', { name: 'Saved connections' }).locator('.saved-name').allTextContents();

async function saveForm(page: Page, name: string, colour: string): Promise<void> {
  await page.getByRole('textbox', { name: 'Save the form as' }).fill(name);
  await page.getByRole('combobox', { name: 'Colour', exact: true }).selectOption({ label: colour });
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByText(`Saved ${name}.`).waitFor();
}

/** Reloads the page and waits for the form (the saved list is read at start). */
async function reload(page: Page): Promise<void> {
  await page.reload({ waitUntil: 'load' });
  await page.getByRole('button', { name: 'Connect', exact: true }).waitFor();
}

async function waitConnected(page: Page): Promise<void> {
  await expect.poll(() => page.locator('.status-pill[role=status]').textContent()).toBe('Connected');
}

describe('saved connections in a browser tab', () => {
  test('are kept in local storage without keys, fill the form, connect, mark the window and are edited and deleted', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    // A browser never stores keys: there is no "Remember key" to turn on.
    expect(await page.getByRole('checkbox', { name: /Remember key/ }).count()).toBe(0);

    await setEndpoint(page, secured.url);
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByLabel('API Key', { exact: true }).fill(CLUSTER_KEY);
    await page.getByLabel('OpenAI API Key', { exact: true }).fill(PROVIDER_KEY);
    await saveForm(page, 'Production', 'Red');
    await setEndpoint(page, local.url);
    await page.getByRole('radio', { name: 'Local' }).check();
    await saveForm(page, 'Local', 'Green');

    let stored = await storage(page);
    expectNoKey(stored.all);
    expect(stored.list.map(({ name, endpoint_text, connection_type, colour, remember_key }) => ({ name, endpoint_text, connection_type, colour, remember_key }))).toEqual([
      { name: 'Production', endpoint_text: secured.url, connection_type: 'cluster', colour: 'red', remember_key: false },
      { name: 'Local', endpoint_text: local.url, connection_type: 'local', colour: 'green', remember_key: false },
    ]);

    // After a reload the list is back; filling the form puts the address and type in, and no key.
    await reload(page);
    expect(await savedNames(page)).toEqual(['Production', 'Local']);
    await page.getByRole('button', { name: 'Fill the form with Production' }).click();
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(secured.url);
    expect(await page.getByRole('radio', { name: 'Cluster' }).isChecked()).toBe(true);
    expect(await page.getByLabel('API Key', { exact: true }).inputValue()).toBe('');
    expect(await page.getByLabel('OpenAI API Key', { exact: true }).inputValue()).toBe('');

    // Connecting to a saved connection marks the whole window with its colour and name.
    await page.getByRole('button', { name: 'Connect to Local' }).click();
    await waitConnected(page);
    expect(await railNames(page)).toEqual(DEMO);
    const mark = page.locator('.connection-mark');
    await expect.poll(() => mark.getAttribute('data-colour')).toBe('green');
    expect(await mark.textContent()).toBe('Local');
    expect(await mark.evaluate((element) => getComputedStyle(element).borderTopColor)).toBe('rgb(46, 158, 91)');

    // Rename, recolour and a default collection; the next connect opens that collection.
    await page.getByRole('button', { name: 'Edit Local' }).click();
    const edit = page.getByRole('form', { name: 'Edit Local' });
    await edit.getByRole('textbox', { name: 'Name' }).fill('Staging');
    await edit.getByRole('combobox', { name: 'Colour' }).selectOption({ label: 'Yellow' });
    await edit.getByRole('textbox', { name: 'Default collection' }).fill('Recipe');
    await edit.getByRole('button', { name: 'Save changes' }).click();
    expect(await savedNames(page)).toEqual(['Production', 'Staging']);
    await expect.poll(() => mark.getAttribute('data-colour')).toBe('yellow');
    await page.getByRole('button', { name: 'Connect to Staging' }).click();
    await waitConnected(page);
    await expect.poll(() => page.locator('.class-item.active .class-item-name').textContent()).toBe('Recipe');
    stored = await storage(page);
    expect(stored.list[1]).toMatchObject({ name: 'Staging', colour: 'yellow', default_collection: 'Recipe' });

    // A connect to another address drops the mark.
    await setEndpoint(page, `${local.url}/`);
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByLabel('API Key', { exact: true }).fill('wrong');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await mark.waitFor({ state: 'detached' });

    // Deleting asks first, then the connection is gone from the list and the storage.
    await page.getByRole('button', { name: 'Delete Production' }).click();
    await page.getByRole('group', { name: 'Delete Production?' }).getByRole('button', { name: 'Delete', exact: true }).click();
    expect(await savedNames(page)).toEqual(['Staging']);
    stored = await storage(page);
    expect(stored.list.map((entry) => entry.name)).toEqual(['Staging']);
    expectNoKey(stored.all);
    expectQuiet(/401|Unauthorized/);
    await page.close();
  });

  test('the list is exported and imported without keys', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate((key) => localStorage.removeItem(key), STORAGE_KEY);
    await reload(page);
    await setEndpoint(page, secured.url);
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByLabel('API Key', { exact: true }).fill(CLUSTER_KEY);
    await page.getByLabel('OpenAI API Key', { exact: true }).fill(PROVIDER_KEY);
    await saveForm(page, 'Production', 'Red');

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export list' }).click()]);
    expect(download.suggestedFilename()).toBe('kestrin-connections.json');
    const exported = await readFile((await download.path())!, 'utf8');
    expectNoKey(exported);
    const file = JSON.parse(exported) as { connections: StoredEntry[] };
    expect(file.connections.map((entry) => [entry.name, entry.endpoint_text, entry.connection_type, entry.colour])).toEqual([['Production', secured.url, 'cluster', 'red']]);

    // An imported file: the known connection's settings are replaced, a new one is added, and members that
    // are no setting (a key someone put in) are dropped, never kept.
    const production = file.connections[0]!;
    const incoming = {
      version: 1,
      connections: [
        { ...production, name: 'Production EU', api_key: CLUSTER_KEY },
        { id: 'imported-1', name: 'Analytics', endpoint_text: local.url, connection_type: 'local', colour: 'blue', default_collection: '', ca_file: '', remember_key: true, provider_api_key: PROVIDER_KEY },
        { id: '', name: 'No id' },
      ],
    };
    const importPath = path.join(scratch, 'incoming.json');
    await writeFile(importPath, JSON.stringify(incoming));
    await page.getByLabel('Import list').setInputFiles(importPath);
    await page.getByText('Imported 2 connections.').waitFor();
    expect(await savedNames(page)).toEqual(['Production EU', 'Analytics']);
    const stored = await storage(page);
    expectNoKey(stored.all);
    expect(stored.list.map((entry) => [entry.id, entry.name, entry.colour, entry.remember_key])).toEqual([
      [production.id, 'Production EU', 'red', false],
      ['imported-1', 'Analytics', 'blue', false],
    ]);

    // A file that is no list changes nothing and says why.
    await writeFile(importPath, '{"something": []}');
    await page.getByLabel('Import list').setInputFiles(importPath);
    await page.getByText('This file is not a list of saved connections: it has no "connections" list.').waitFor();
    expect(await savedNames(page)).toEqual(['Production EU', 'Analytics']);
    expectQuiet();
    await page.close();
  });

  test('the quick switcher chooses and connects a saved connection from the keyboard alone', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    const list = {
      version: 1,
      connections: [
        { id: 'p', name: 'Production', endpoint_text: secured.url, connection_type: 'cluster', colour: 'red', default_collection: '', ca_file: '', remember_key: false },
        { id: 's', name: 'Staging', endpoint_text: local.url, connection_type: 'local', colour: 'yellow', default_collection: 'Movie', ca_file: '', remember_key: false },
        { id: 'l', name: 'Laptop', endpoint_text: local.url, connection_type: 'local', colour: '', default_collection: '', ca_file: '', remember_key: false },
      ],
    };
    await page.evaluate(([key, text]) => localStorage.setItem(key!, text!), [STORAGE_KEY, JSON.stringify(list)]);
    await reload(page);
    expect(await savedNames(page)).toEqual(['Production', 'Staging', 'Laptop']);

    const dialog = page.getByRole('dialog', { name: 'Switch connection' });
    const field = dialog.getByRole('combobox', { name: 'Saved connection' });
    const active = async () => {
      const id = await field.getAttribute('aria-activedescendant');
      return id === null ? null : page.locator(`[id="${id}"]`).getAttribute('aria-selected').then(async (selected) => `${await page.locator(`[id="${id}"] .saved-name`).textContent()}:${selected}`);
    };
    // Ctrl+K opens it with the focus in its field; the page behind is out of reach; Escape gives the focus back.
    await page.getByRole('textbox', { name: 'Connection URI' }).focus();
    await page.keyboard.press('Control+k');
    await dialog.waitFor();
    expect(await field.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await page.locator('.compass-shell').getAttribute('inert')).toBe('');
    expect(await dialog.getByRole('option').allTextContents()).toHaveLength(3);
    expect(await active()).toBe('Production:true');
    await page.keyboard.press('ArrowUp');
    expect(await active()).toBe('Laptop:true');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await active()).toBe('Staging:true');
    expect(await scanAccessibility(page, '.switcher').then((scan) => scan.blocking)).toEqual([]);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).evaluate((element) => element === document.activeElement)).toBe(true);

    // Typing narrows the list by name or address; Enter connects to the chosen one.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('stag');
    expect(await dialog.getByRole('option').locator('.saved-name').allTextContents()).toEqual(['Staging']);
    await page.keyboard.type('x');
    expect(await dialog.getByRole('option').count()).toBe(0);
    await dialog.getByText('No saved connection matches.').waitFor();
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await waitConnected(page);
    expect(await railNames(page)).toEqual(DEMO);
    await expect.poll(() => page.locator('.class-item.active .class-item-name').textContent()).toBe('Movie');
    expect(await page.locator('.connection-mark').getAttribute('data-colour')).toBe('yellow');
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(local.url);
    expect(await scanAccessibility(page, '.saved-connections').then((scan) => scan.blocking)).toEqual([]);
    expectQuiet();
    await page.close();
  });
});
