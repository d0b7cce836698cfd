// The keys of a saved connection in the desktop program: kept only in the system keyring (a Secret Service
// of the test's own, on a private bus, in a private HOME), never in the web view's storage, its profile
// folder or the program's output; read back when the user connects after a restart; and deleted with
// the connection.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { Cleanup, sandboxRequests, startSandbox, type Sandbox } from '../harness.js';
import { startDesktopShell, useDisplay, waitFor, type Browser, type DesktopSession, type Display } from './harness.js';
import { startSecretService, type SecretService } from './secret_service.js';

const API_KEY = 'kr-cluster-key-73c1e9';
const PROVIDER_KEY = 'sk-kr-provider-4b8d20';
const cleanup = new Cleanup();
const home = mkdtempSync(path.join(tmpdir(), 'kestrin-keyring-'));
let display: Display;
let keyring: SecretService;
let sandbox: Sandbox;
/** Another database, which must never receive the saved connection's keys. */
let other: Sandbox;
/** Everything the shells printed (the page's console included), over both starts. */
let output = '';

beforeAll(async () => {
  display = cleanup.add(await useDisplay());
  keyring = cleanup.add(await startSecretService(home));
  sandbox = cleanup.add(await startSandbox({ demo: true, apiKeys: [API_KEY] }));
  other = cleanup.add(await startSandbox({ demo: true }));
});
afterAll(async () => {
  await cleanup.run();
  rmSync(home, { recursive: true, force: true });
});

/** Starts the program over the private HOME, keeping the page's storage there between starts. */
async function start(): Promise<{ desktop: DesktopSession; browser: Browser }> {
  const desktop = await startDesktopShell(display, { env: keyring.env, args: ['--keep-storage'] });
  const browser = desktop.browser;
  await waitFor('the connection form', async () => ((await browser.$('#connection-uri').isExisting()) ? true : undefined));
  return { desktop, browser };
}

async function stop(desktop: DesktopSession): Promise<void> {
  output += desktop.output.text;
  await desktop.close();
}

/** Every file under the private HOME, the web view's storage and profile included, as bytes. */
function filesUnder(folder: string): { file: string; bytes: Buffer }[] {
  return readdirSync(folder, { recursive: true, encoding: 'utf8' })
    .map((name) => path.join(folder, name))
    .filter((file) => statSync(file, { throwIfNoEntry: false })?.isFile())
    .map((file) => ({ file, bytes: readFileSync(file) }));
}

/** The files under HOME that hold a key, in UTF-8 or UTF-16 (WebKit keeps local storage in UTF-16). */
function filesHoldingKeys(): string[] {
  const needles = [API_KEY, PROVIDER_KEY].flatMap((key) => [Buffer.from(key, 'utf8'), Buffer.from(key, 'utf16le')]);
  return filesUnder(home)
    .filter(({ bytes }) => needles.some((needle) => bytes.includes(needle)))
    .map(({ file }) => path.relative(home, file));
}

async function localStorageText(browser: Browser): Promise<string> {
  return browser.execute(() => Array.from({ length: localStorage.length }, (_, i) => `${localStorage.key(i)}=${localStorage.getItem(localStorage.key(i)!)}`).join('\n'));
}

async function statusPill(browser: Browser): Promise<string> {
  return browser.execute(() => document.querySelector('.status-pill[role=status]')?.textContent ?? '');
}

/** Each test starts and stops the program, which the suite's other files do in their hooks: the hooks' time. */
const START_AND_STOP_MS = 120_000;
/** The id of the saved connection, shared by the tests below, which run in order. */
let id = '';

test('a remembered key lives only in the keyring', async () => {
  // Saved with "Remember key" (off until turned on): the keys go to the keyring.
  const { desktop, browser } = await start();
  await browser.$('#connection-uri').setValue(sandbox.url);
  await browser.$('input[name=connectionType][value=cluster]').click();
  await browser.$('#api-key').setValue(API_KEY);
  await browser.$('#provider-api-key').setValue(PROVIDER_KEY);
  await browser.$('#save-name').setValue('Production');
  const remember = browser.$('.saved-remember input[type=checkbox]');
  expect(await remember.isSelected()).toBe(false);
  await remember.click();
  await browser.$('.saved-save button[type=submit]').click();
  await waitFor('the save to finish', async () =>
    (await browser.execute(() => document.querySelector('.saved-notice')?.textContent ?? '')) === 'Saved Production, its keys in the system keyring.' ? true : undefined,
  );
  const stored = JSON.parse(await browser.execute(() => localStorage.getItem('kestrin-ui-connections') ?? '{}')) as { connections: { id: string; remember_key: boolean }[] };
  expect(stored.connections).toHaveLength(1);
  id = stored.connections[0]!.id;
  expect(stored.connections[0]!.remember_key).toBe(true);
  expect(await keyring.lookup({ connection: id, kind: 'api_key' })).toBe(API_KEY);
  expect(await keyring.lookup({ connection: id, kind: 'provider_key' })).toBe(PROVIDER_KEY);
  const storage = await localStorageText(browser);
  expect(storage).toContain('Production');
  expect(storage).not.toContain(API_KEY);
  expect(storage).not.toContain(PROVIDER_KEY);
  await stop(desktop);

  // Nothing on disk holds a key: the profile's storage has the list, the keyring's file is encrypted.
  const files = filesUnder(home).map(({ file }) => path.relative(home, file));
  expect(files.some((file) => file.startsWith(path.join('.local', 'share', 'kestrin-ui')))).toBe(true);
  expect(files.some((file) => file.startsWith(path.join('.local', 'share', 'keyrings')))).toBe(true);
  expect(filesHoldingKeys()).toEqual([]);
}, START_AND_STOP_MS);

test('after a restart it connects with the key from the keyring, only to its own database, and is deleted with its connection', async () => {
  expect(id).not.toBe('');
  // The list is back, the form holds no key, and connecting reads them from the keyring.
  const { desktop, browser } = await start();
  await waitFor('the saved connection', async () => ((await browser.$('button[aria-label="Connect to Production"]').isExisting()) ? true : undefined));
  expect(await browser.$('#connection-uri').getValue()).not.toBe(sandbox.url);

  // Filled into the form and then pointed at another database, the form connects without the keys.
  await browser.$('.saved-use').click();
  await waitFor('the filled form', async () => ((await browser.$('#connection-uri').getValue()) === sandbox.url ? true : undefined));
  await browser.$('#connection-uri').setValue(other.url);
  await waitFor('the typed endpoint', async () => ((await browser.$('#connection-uri').getValue()) === other.url ? true : undefined));
  await browser.$('button.connect-btn').click();
  await waitFor('the refused connect', async () =>
    (await browser.execute(() => document.querySelector('.connection-panel .error-message')?.textContent ?? '')) === 'API key is required for Cluster connection type.' ? true : undefined,
  );
  expect(await sandboxRequests(other)).toEqual([]);

  const since = (await sandboxRequests(sandbox)).at(-1)?.seq ?? 0;
  await browser.$('button[aria-label="Connect to Production"]').click();
  await waitFor('the connect', async () => ((await statusPill(browser)) === 'Connected' ? true : undefined));
  const schemaRead = (await sandboxRequests(sandbox, since)).find((r) => r.method === 'GET' && r.path === '/v1/schema');
  expect(schemaRead?.headers['authorization']).toBe(`Bearer ${API_KEY}`);
  expect(schemaRead?.headers['x-openai-api-key']).toBe(PROVIDER_KEY);

  // Deleting the connection deletes its keys.
  await browser.$('button[aria-label="Delete Production"]').click();
  await browser.$('.saved-actions .danger-btn').click();
  await waitFor('the deletion', async () => ((await browser.$('button[aria-label="Connect to Production"]').isExisting()) ? undefined : true));
  expect(await keyring.lookup({ connection: id, kind: 'api_key' })).toBeNull();
  expect(await keyring.lookup({ connection: id, kind: 'provider_key' })).toBeNull();
  expect(await browser.execute(() => localStorage.getItem('kestrin-ui-connections'))).toBe('{\n  "version": 1,\n  "connections": []\n}');
  await stop(desktop);

  expect(filesHoldingKeys()).toEqual([]);
  // The program's output (its log, the page's console) never showed a key either.
  expect(output).not.toContain(API_KEY);
  expect(output).not.toContain(PROVIDER_KEY);
}, START_AND_STOP_MS);
