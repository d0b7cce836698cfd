// Helpers for the browser end-to-end tests: a sandbox server on a free port,
// the built interface (build/ui) served on loopback, and Debian's Chromium
// driven by playwright-core. Each helper returns something with close();
// register it with `cleanup` so that afterAll stops every process a test file
// started, even when a test fails half-way.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { preview } from 'vite';
import type { LoggedRequest } from '../sandbox/src/hooks.js';
import { startSandbox as startSandboxServer, type Sandbox, type SandboxOptions } from '../sandbox/src/server.js';

export type { LoggedRequest, Sandbox, SandboxOptions };

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
export const uiConfigFile = path.join(repoRoot, 'ui', 'vite.config.ts');
export const uiBuildDir = path.join(repoRoot, 'build', 'ui');

/**
 * Debian's Chromium (CHROMIUM_PATH names another installed one): test tools
 * never download a browser of their own.
 */
export const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

interface Closable {
  close(): Promise<void>;
}

/**
 * Collects what a test file started and closes it in reverse order. Use one
 * per file: `const cleanup = new Cleanup(); afterAll(() => cleanup.run());`.
 */
export class Cleanup {
  private readonly items: Closable[] = [];

  add<T extends Closable>(item: T): T {
    this.items.push(item);
    return item;
  }

  /** Closes everything, newest first; reports every failure, not just the first. */
  async run(): Promise<void> {
    const errors: unknown[] = [];
    while (this.items.length > 0) {
      const item = this.items.pop()!;
      try {
        await item.close();
      } catch (e) {
        errors.push(e);
      }
    }
    if (errors.length === 1) throw errors[0];
    if (errors.length > 1) throw new AggregateError(errors, 'closing the end-to-end fixtures failed');
  }
}

/** A sandbox server on 127.0.0.1 with a free port (port 0 unless given). */
export function startSandbox(options: SandboxOptions = {}): Promise<Sandbox> {
  return startSandboxServer({ host: '127.0.0.1', ...options, port: options.port ?? 0 });
}

export interface UiServer {
  /** The address of the index page, ending in '/'. */
  url: string;
  close(): Promise<void>;
}

/** Serves the built interface (build/ui, or another build of it) on 127.0.0.1 with a free port. */
export async function serveUi(outDir = uiBuildDir): Promise<UiServer> {
  if (!existsSync(path.join(outDir, 'index.html'))) {
    throw new Error(`${outDir}/index.html is missing: build the interface first (scripts/build.sh or npm run build:ui)`);
  }
  const server = await preview({
    configFile: uiConfigFile,
    logLevel: 'warn',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: true, open: false },
  });
  const url = server.resolvedUrls?.local[0];
  if (url === undefined) {
    await server.close();
    throw new Error('the preview server reported no local address');
  }
  return { url, close: () => server.close() };
}

export interface BrowserSession {
  browser: Browser;
  /** A fresh context (own cookies and storage) of the browser. */
  context: BrowserContext;
  close(): Promise<void>;
}

/**
 * Starts headless Chromium. playwright-core gives it a fresh temporary profile
 * folder and removes it on close; closing ends the browser's process tree.
 */
export async function launchBrowser(): Promise<BrowserSession> {
  if (!existsSync(chromiumPath)) {
    throw new Error(`${chromiumPath} is missing: run scripts/install-deps.sh --test`);
  }
  const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, timeout: 60_000 });
  try {
    const context = await browser.newContext();
    // Headless Chromium answers no save picker: a page saves a file as a download, and a test of the
    // picker puts in its own.
    await context.addInitScript(() => Object.defineProperty(window, 'showSaveFilePicker', { value: undefined, configurable: true, writable: true }));
    return { browser, context, close: () => browser.close() };
  } catch (e) {
    await browser.close();
    throw e;
  }
}

/** The sandbox's log of the requests it received, oldest first; with `since`, only those after that `seq`. */
export async function sandboxRequests(sandbox: Sandbox, since = 0): Promise<LoggedRequest[]> {
  const reply = await fetch(`${sandbox.url}/__sandbox/requests?since=${since}`);
  if (!reply.ok) throw new Error(`GET /__sandbox/requests answered ${reply.status}`);
  return (await reply.json()) as LoggedRequest[];
}

/** The `seq` of the newest logged request (0 when none): pass it to sandboxRequests to see only later ones. */
export async function lastRequestSeq(sandbox: Sandbox): Promise<number> {
  return (await sandboxRequests(sandbox)).reduce((last, r) => Math.max(last, r.seq), 0);
}

/** Restores the sandbox's data and clears its request log, faults and uploads. */
export async function resetSandbox(sandbox: Sandbox): Promise<void> {
  const reply = await fetch(`${sandbox.url}/__sandbox/reset`, { method: 'POST' });
  if (!reply.ok) throw new Error(`POST /__sandbox/reset answered ${reply.status}`);
}

export interface Fixtures {
  ui: UiServer;
  browser: BrowserSession;
  sandbox: Sandbox;
}

/** What most test files need: the built interface, a sandbox with the demo data, and Chromium, all closed by `cleanup`. */
export async function startFixtures(cleanup: Cleanup): Promise<Fixtures> {
  const ui = cleanup.add(await serveUi());
  const sandbox = cleanup.add(await startSandbox({ demo: true }));
  const browser = cleanup.add(await launchBrowser());
  return { ui, browser, sandbox };
}
