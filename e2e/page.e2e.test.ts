// The built interface in a real browser: the page loads from the preview
// server, and a request from that page to the sandbox (another origin, with an
// API key) passes the browser's CORS checks.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  Cleanup,
  lastRequestSeq,
  launchBrowser,
  sandboxRequests,
  serveUi,
  startSandbox,
  type BrowserSession,
  type Sandbox,
  type UiServer,
} from './harness.js';

const apiKey = 'k';

describe('the built interface in Chromium', () => {
  const cleanup = new Cleanup();
  let ui: UiServer;
  let browser: BrowserSession;
  let sandbox: Sandbox;

  beforeAll(async () => {
    ui = cleanup.add(await serveUi());
    sandbox = cleanup.add(await startSandbox({ demo: true, apiKeys: [apiKey] }));
    browser = cleanup.add(await launchBrowser());
  });

  afterAll(() => cleanup.run());

  interface Loaded {
    /** Path below the index page's address ('' for the page itself). */
    path: string;
    status: number;
    type: string;
  }

  /** Opens the index page and collects its script errors and what it loaded from the preview server. */
  async function openIndex(): Promise<{ page: Page; problems: string[]; loaded: Loaded[] }> {
    const page = await browser.context.newPage();
    const problems: string[] = [];
    const loaded: Loaded[] = [];
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console error: ${m.text()} (${m.location().url})`);
    });
    page.on('requestfailed', (r) => problems.push(`failed: ${r.url()} ${r.failure()?.errorText ?? ''}`));
    page.on('response', (r) => {
      if (r.url().startsWith(ui.url)) {
        loaded.push({ path: r.url().slice(ui.url.length), status: r.status(), type: r.request().resourceType() });
      }
    });
    const response = await page.goto(ui.url, { waitUntil: 'load' });
    expect(response?.status()).toBe(200);
    return { page, problems, loaded };
  }

  test('the index page loads with its title, heading, one script and one style sheet', async () => {
    const { page, problems, loaded } = await openIndex();
    try {
      await page.getByRole('heading', { name: 'Kestrin DB', level: 1 }).first().waitFor({ state: 'visible' });
      expect(await page.title()).toBe('Kestrin DB');
      // The script ran (it drew the heading) and the style sheet applied (the page is not the browser's default white).
      const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      expect(background).not.toBe('rgba(0, 0, 0, 0)');
      expect(loaded.filter((l) => l.type === 'script').map((l) => l.path)).toEqual([
        expect.stringMatching(/^assets\/index-[\w-]+\.js$/),
      ]);
      expect(loaded.filter((l) => l.type === 'stylesheet').map((l) => l.path)).toEqual([
        expect.stringMatching(/^assets\/index-[\w-]+\.css$/),
      ]);
      // The browser asks for /favicon.ico on its own when the page names no icon; anything else must load.
      const isDefaultIcon = (where: string) => where === 'favicon.ico' || where.endsWith('/favicon.ico)');
      expect(loaded.filter((l) => l.status !== 200 && !isDefaultIcon(l.path))).toEqual([]);
      expect(problems.filter((p) => !isDefaultIcon(p))).toEqual([]);
    } finally {
      await page.close();
    }
  });

  test('the page reaches the sandbox across origins with an API key (CORS preflight, then GET)', async () => {
    // What the sandbox holds, asked from Node (no CORS involved).
    const direct = await fetch(`${sandbox.url}/v1/schema`, { headers: { Authorization: `Bearer ${apiKey}` } });
    expect(direct.status).toBe(200);
    const expected = ((await direct.json()) as { classes: { class: string }[] }).classes.map((c) => c.class);
    expect(expected.length).toBeGreaterThan(0);

    const { page, problems } = await openIndex();
    try {
      const pageOrigin = new URL(ui.url).origin;
      expect(pageOrigin).not.toBe(new URL(sandbox.url).origin);
      const since = await lastRequestSeq(sandbox);

      const result = await page.evaluate(
        async ({ url, key }) => {
          try {
            const reply = await fetch(`${url}/v1/schema`, {
              headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
            });
            const body = (await reply.json()) as { classes?: { class: string }[] };
            return { status: reply.status, classes: (body.classes ?? []).map((c) => c.class) };
          } catch (e) {
            return { error: String(e) };
          }
        },
        { url: sandbox.url, key: apiKey },
      );
      expect(result).toEqual({ status: 200, classes: expected });
      expect(problems).toEqual([]);

      // The browser asked first (the Authorization and Content-Type headers make this a non-simple request),
      // then sent the GET with the key.
      const seen = await sandboxRequests(sandbox, since);
      expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual(['OPTIONS /v1/schema', 'GET /v1/schema']);
      const [preflight, get] = seen as [(typeof seen)[0], (typeof seen)[0]];
      expect(preflight.headers.origin).toBe(pageOrigin);
      expect(preflight.headers['access-control-request-method']).toBe('GET');
      expect(preflight.headers['access-control-request-headers']?.split(',').map((h) => h.trim()).sort()).toEqual([
        'authorization',
        'content-type',
      ]);
      expect(preflight.headers.authorization).toBeUndefined();
      expect(get.headers.origin).toBe(pageOrigin);
      expect(get.headers.authorization).toBe(`Bearer ${apiKey}`);
    } finally {
      await page.close();
    }
  });

  test('without the key the page sees the 401 (CORS headers on the error reply too)', async () => {
    const { page } = await openIndex();
    try {
      const status = await page.evaluate(async (url) => {
        try {
          return (await fetch(`${url}/v1/schema`)).status;
        } catch (e) {
          return String(e);
        }
      }, sandbox.url);
      expect(status).toBe(401);
    } finally {
      await page.close();
    }
  });
});
