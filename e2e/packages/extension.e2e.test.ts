// The browser extension (build/extension, made by scripts/package.sh extension) loaded unpacked into
// Debian's Chromium: its page is the workbench, it asks for access to the one host the user connects
// to when Connect is pressed, and its expand button opens the page in a full tab.
//
// Chromium runs with a window (in the virtual display of scripts/test.sh), because the question about
// host access is the browser's own dialog, which only real key presses (xdotool) answer.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumArgs, chromiumPath, Cleanup, startSandbox, type Sandbox } from '../harness.ts';
import { useDisplay } from '../desktop/harness.ts';
import { railNames, setEndpoint } from '../workbench.ts';

const extensionDir = fileURLToPath(new URL('../../build/extension', import.meta.url));

/** The id Chromium gives an extension loaded unpacked: its folder's SHA-256, first 32 hex digits written as a-p. */
function unpackedExtensionId(folder: string): string {
  const hex = createHash('sha256').update(folder).digest('hex').slice(0, 32);
  return [...hex].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

const cleanup = new Cleanup();
let context: BrowserContext;
let sandbox: Sandbox;
let display: string;
const extensionId = unpackedExtensionId(extensionDir);
const extensionPage = `chrome-extension://${extensionId}/index.html`;

beforeAll(async () => {
  if (!existsSync(path.join(extensionDir, 'manifest.json'))) {
    throw new Error(`${extensionDir}/manifest.json is missing: run scripts/package.sh extension first`);
  }
  sandbox = cleanup.add(await startSandbox({ demo: true }));
  display = cleanup.add(await useDisplay()).name;
  const profile = mkdtempSync(path.join(os.tmpdir(), 'kestrin-extension-'));
  cleanup.add({ close: async () => rmSync(profile, { recursive: true, force: true }) });
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: false,
    env: { ...process.env, DISPLAY: display },
    viewport: { width: 1280, height: 860 },
    args: [
      ...chromiumArgs.filter((arg) => arg !== '--headless'),
      '--ozone-platform=x11',
      `--disable-extensions-except=${extensionDir}`,
      `--load-extension=${extensionDir}`,
    ],
    timeout: 60_000,
  });
  cleanup.add(context);
  // Counts the key presses that reach the page: while the browser's dialog has the keyboard, none do.
  await context.addInitScript(() => {
    addEventListener('keydown', () => ((globalThis as { keysSeen?: number }).keysSeen = ((globalThis as { keysSeen?: number }).keysSeen ?? 0) + 1), true);
  });
}, 120_000);

afterAll(() => cleanup.run());

function pressKeys(...keys: string[]): void {
  execFileSync('xdotool', ['key', '--delay', '100', ...keys], { env: { ...process.env, DISPLAY: display } });
}

/** Waits until the browser's dialog has the keyboard (a Shift press no longer reaches the page), then chooses Allow. */
async function allowInBrowserDialog(page: Page): Promise<void> {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const before = await page.evaluate(() => (globalThis as { keysSeen?: number }).keysSeen ?? 0);
    pressKeys('shift');
    // The page gets a key press within a few frames; give it a generous moment.
    const reached = await page
      .waitForFunction((count) => ((globalThis as { keysSeen?: number }).keysSeen ?? 0) > count, before, { timeout: 1_000 })
      .then(() => true, () => false);
    if (!reached) break;
    if (Date.now() > deadline) throw new Error('the browser asked nothing within 30 s');
  }
  // The dialog's focus starts on Deny; Allow is the next button.
  pressKeys('Tab', 'Return');
}

/** The host patterns the extension holds now. */
function grantedOrigins(page: Page): Promise<string[] | undefined> {
  type Permissions = { getAll(): Promise<{ origins?: string[] }> };
  return page.evaluate(async () => (await (globalThis as unknown as { chrome: { permissions: Permissions } }).chrome.permissions.getAll()).origins);
}

async function schemaJson(): Promise<string> {
  const reply = await fetch(`${sandbox.url}/v1/schema`);
  return reply.text();
}

describe('browser extension', () => {
  it('has a Manifest V3 manifest with its icons and no host access up front', () => {
    const manifest = JSON.parse(readFileSync(path.join(extensionDir, 'manifest.json'), 'utf8'));
    expect(manifest).toMatchObject({
      manifest_version: 3,
      action: { default_popup: 'popup.html' },
      optional_host_permissions: ['http://*/*', 'https://*/*'],
    });
    expect(manifest.host_permissions).toBeUndefined();
    for (const file of Object.values(manifest.icons) as string[]) {
      expect(readFileSync(path.join(extensionDir, file)).subarray(1, 4).toString()).toBe('PNG');
    }
  });

  it('gives the popup the interface at the largest popup size', async () => {
    const page = await context.newPage();
    await page.goto(`chrome-extension://${extensionId}/popup.html`);
    await page.getByRole('button', { name: 'Connect', exact: true }).waitFor();
    expect(await page.evaluate(() => [document.documentElement.offsetWidth, document.documentElement.offsetHeight])).toEqual([800, 600]);
    await page.close();
  });

  it('asks for the host it connects to, reads a reply without CORS headers, and opens the full page', async () => {
    const page = await context.newPage();
    const problems: string[] = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(extensionPage);
    await page.getByRole('button', { name: 'Connect', exact: true }).waitFor();
    expect(await grantedOrigins(page)).toEqual([]);

    // The schema reply lacks every CORS header: only the extension's host access lets the page read it.
    const reply = await fetch(`${sandbox.url}/__sandbox/faults`, {
      method: 'POST',
      body: JSON.stringify({ method: 'GET', path: '/v1/schema', status: 200, body: await schemaJson(), contentType: 'application/json', cors: false }),
    });
    expect(reply.ok).toBe(true);

    await setEndpoint(page, sandbox.url);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await allowInBrowserDialog(page);
    await expect.poll(() => page.getByRole('status').textContent(), { timeout: 30_000 }).toBe('Connected');
    expect(await grantedOrigins(page)).toEqual(['http://127.0.0.1/*']);
    expect((await railNames(page)).length).toBeGreaterThan(0);

    const opened = context.waitForEvent('page', { timeout: 30_000 });
    const closed = page.waitForEvent('close', { timeout: 30_000 });
    await page.getByRole('button', { name: 'Open in full page' }).click();
    const full = await opened;
    await closed;
    expect(full.url()).toBe(extensionPage);
    await full.getByRole('button', { name: 'Connect', exact: true }).waitFor();
    expect(problems).toEqual([]);
  });
});
