// The frame in Chromium against the sandbox: navigation, tabs, the filter, the theme, the host
// overrides, the narrow layouts, keyboard use and an accessibility scan.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, startFixtures, startSandbox, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { serveHostPage } from './host.js';
import { connect, connectLocal, enabledTabs, openWorkbench, railNames, scanAccessibility } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());

const ALL_TABS = ['Overview', 'Schema', 'Objects', 'Statistics', 'Insert', 'Index', 'GraphQL', 'Raw'];
const breadcrumb = (page: Page) => page.locator('.breadcrumb').textContent();
const selectedTab = (page: Page) => page.getByRole('tab', { selected: true }).textContent();

describe('navigation', () => {
  test('tabs, rail selection, the chooser and the filter follow the schema', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    expect(await enabledTabs(page)).toEqual(['Overview']);
    expect(await page.locator('.rail-note').textContent()).toBe('Connect to load collections.');
    expect(await page.locator('.header-subtitle').textContent()).toBe('Connect to inspect schemas, objects, GraphQL, and vectors');
    expect(await breadcrumb(page)).toBe('localhost / weaviate / no class selected');
    expect(await page.getByRole('tabpanel').textContent()).toBe('Click Connect to load the schema from Weaviate.');
    expect(await page.getByRole('button', { name: 'Refresh schema' }).isDisabled()).toBe(true);

    await connectLocal(page, sandbox.url);
    expect(await enabledTabs(page)).toEqual(ALL_TABS);
    expect(await breadcrumb(page)).toBe('127.0.0.1 / weaviate / Article');
    expect(await page.locator('.class-item[aria-current="true"] .class-item-name').textContent()).toBe('Article');

    // A click in the rail from Overview opens Schema; from another view it stays there.
    await page.getByRole('button', { name: /^Movie/ }).click();
    expect([await selectedTab(page), await breadcrumb(page)]).toEqual(['Schema', '127.0.0.1 / weaviate / Movie']);
    await page.getByRole('tab', { name: 'Raw' }).click();
    await page.getByRole('button', { name: /^Product/ }).click();
    expect(await selectedTab(page)).toBe('Raw');
    expect(await page.locator('.header-subtitle').textContent()).toBe('Product collection - 17 fields');

    // The refresh lands on Overview and keeps the selection.
    await page.getByRole('button', { name: 'Refresh schema' }).click();
    await expect.poll(() => selectedTab(page)).toBe('Overview');
    expect(await breadcrumb(page)).toBe('127.0.0.1 / weaviate / Product');

    // The chooser: a name opens that collection (Schema from Overview), "All Collections" shows Overview.
    const chooser = page.getByRole('combobox', { name: 'Open Collection (optional)' });
    expect(await chooser.locator('option').allTextContents()).toEqual(['All Collections', 'Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    await chooser.selectOption('Movie');
    expect([await selectedTab(page), await breadcrumb(page)]).toEqual(['Schema', '127.0.0.1 / weaviate / Movie']);
    await chooser.selectOption('');
    expect([await selectedTab(page), await breadcrumb(page)]).toEqual(['Overview', '127.0.0.1 / weaviate / Movie']);

    // The filter narrows the rail only, ignoring case; the current collection stays current.
    const filter = page.getByRole('searchbox', { name: 'Search collections' });
    await filter.fill('  PRO ');
    expect(await railNames(page)).toEqual(['Product']);
    await filter.fill('zzz');
    expect(await railNames(page)).toEqual([]);
    expect(await page.locator('.rail-note').textContent()).toBe('No collections match your search.');
    expect(await page.getByRole('heading', { name: /^Collections/ }).textContent()).toBe('Collections (5)');
    expect(await breadcrumb(page)).toBe('127.0.0.1 / weaviate / Movie');
    await filter.fill('   ');
    expect(await railNames(page)).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);

    // Editing the endpoint leaves the breadcrumb on the connected database until Connect applies it.
    await page.getByRole('textbox', { name: 'Connection URI' }).fill('db.example.org:8080');
    expect(await breadcrumb(page)).toBe('127.0.0.1 / weaviate / Movie');

    // A failed connect keeps the view but disables the collection tabs.
    await page.getByRole('tab', { name: 'Index' }).click();
    await connect(page);
    expect(await enabledTabs(page)).toEqual(['Overview']);
    expect(await page.locator('.content-panel').textContent()).toBe('Connect to Weaviate to begin exploring your vector database.');
    // Without a connection the breadcrumb names the form's host again.
    expect(await breadcrumb(page)).toBe('db.example.org / weaviate / no class selected');
    expectQuiet(/ERR_NAME_NOT_RESOLVED|db\.example\.org/);
    await page.close();
  });

  test('a schema without collections enables Overview and Insert', async () => {
    const empty = cleanup.add(await startSandbox({ demo: false }));
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, empty.url);
    expect(await enabledTabs(page)).toEqual(['Overview', 'Insert']);
    expect(await page.getByRole('tabpanel').textContent()).toBe('Connected, but no classes are defined in this Weaviate instance yet.');
    await page.getByRole('tab', { name: 'Insert' }).click();
    expect(await page.locator('#panel-insert').count()).toBe(1);
    expectQuiet();
    await page.close();
  });

  test('the tab list and the radio group work from the keyboard', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await connectLocal(page, sandbox.url);
    await page.getByRole('tab', { name: 'Overview' }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await selectedTab(page)).toBe('Schema');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Schema');
    await page.keyboard.press('End');
    expect(await selectedTab(page)).toBe('Raw');
    await page.keyboard.press('ArrowRight');
    expect(await selectedTab(page)).toBe('Overview');
    // Only the selected tab is a stop of the Tab key.
    expect(await page.locator('[role="tab"][tabindex="0"]').allTextContents()).toEqual(['Overview']);

    await page.getByRole('radio', { name: 'Local' }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await page.getByRole('radio', { name: 'Cluster' }).isChecked()).toBe(true);
    expect(await page.getByLabel('API Key', { exact: true }).count()).toBe(1);
    expectQuiet();
    await page.close();
  });
});

describe('theme and host', () => {
  test('the theme toggle flips the theme and the choice survives a reload', async () => {
    const context = await browser.browser.newContext();
    cleanup.add(context);
    const { page, expectQuiet } = await openWorkbench(context, ui.url);
    const theme = () => page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem('kestrin-ui-theme')]);
    expect(await theme()).toEqual(['dark', 'dark']);
    const toggle = page.getByRole('button', { name: 'Switch to light theme' });
    expect(await toggle.getAttribute('aria-pressed')).toBe('false');
    await toggle.click();
    expect(await theme()).toEqual(['light', 'light']);
    expect(await page.getByRole('button', { name: 'Switch to dark theme' }).textContent()).toContain('Light mode');
    await page.reload();
    expect(await theme()).toEqual(['light', 'light']);
    // Only the exact lower-case text selects the light theme.
    await page.evaluate(() => localStorage.setItem('kestrin-ui-theme', 'Light'));
    await page.reload();
    expect(await theme()).toEqual(['dark', 'dark']);
    expectQuiet();
    await context.close();
  });

  test('a host page supplies the logo and the default endpoint', async () => {
    const host = cleanup.add(await serveHostPage(sandbox.url));
    const { page, expectQuiet } = await openWorkbench(browser.context, host.url);
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(sandbox.url);
    const logos = page.getByRole('img', { name: 'Kestrin DB logo' });
    expect(await logos.count()).toBe(2);
    for (const logo of await logos.all()) {
      expect(await logo.getAttribute('src')).toBe('host-logo.svg');
      expect(await logo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    }
    await connect(page);
    expect(await railNames(page)).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    // Choosing Local puts the built-in default back only for an empty or cloud endpoint.
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByRole('radio', { name: 'Local' }).check();
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(sandbox.url);
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByRole('textbox', { name: 'Connection URI' }).fill('abc.c0.eu.gcp.weaviate.cloud');
    await page.getByRole('radio', { name: 'Local' }).check();
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe('http://localhost:8083');
    expectQuiet();
    await page.close();
  });

  test('the plain page shows its own logo and no expand button', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    expect(await page.getByRole('img', { name: 'Kestrin DB logo' }).first().getAttribute('src')).toBe('kestrin-db-logo.svg');
    expect(await page.getByRole('button', { name: 'Open in full page' }).count()).toBe(0);
    expect(await page.evaluate(() => document.querySelector('link[rel="icon"]')?.getAttribute('href'))).toBe('./favicon.svg');
    expectQuiet();
    await page.close();
  });
});

describe('layout', () => {
  /** Column counts of the frame's grids, with probes for the shared grids that later views fill. */
  async function grids(page: Page) {
    return page.evaluate(() => {
      const probe = (cls: string) => {
        let el = document.querySelector<HTMLElement>(`.content-panel .${cls}`);
        if (!el) {
          el = document.createElement('div');
          el.className = cls;
          el.append(document.createElement('div'), document.createElement('div'), document.createElement('div'));
          document.querySelector('.content-panel')!.append(el);
        }
        return getComputedStyle(el).gridTemplateColumns.split(' ').length;
      };
      const style = (sel: string) => getComputedStyle(document.querySelector(sel)!);
      return {
        shell: style('.compass-shell').gridTemplateColumns.split(' ').length,
        topBar: style('.top-bar').gridTemplateColumns.split(' ').length,
        topBarSticky: style('.top-bar').position === 'sticky',
        railSticky: style('.left-rail').position === 'sticky',
        connectionType: style('.connection-type').gridTemplateColumns.split(' ').length,
        summary: probe('summary-grid'),
        workArea: probe('work-area'),
        title: style('.top-bar h1').fontSize,
      };
    });
  }

  test.each([
    [1280, { shell: 2, topBar: 2, topBarSticky: true, railSticky: true, connectionType: 2, summary: 3, workArea: 2, title: '38px' }],
    [1100, { shell: 2, topBar: 2, topBarSticky: true, railSticky: true, connectionType: 2, summary: 2, workArea: 1, title: '38px' }],
    [800, { shell: 1, topBar: 1, topBarSticky: false, railSticky: false, connectionType: 2, summary: 2, workArea: 1, title: '38px' }],
    [600, { shell: 1, topBar: 1, topBarSticky: false, railSticky: false, connectionType: 1, summary: 1, workArea: 1, title: '30px' }],
  ])('at %i px wide', async (width, expected) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url, { width, height: 900 });
    await connectLocal(page, sandbox.url);
    expect(await grids(page)).toEqual(expected);
    // Nothing of the frame sticks out sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    expectQuiet();
    await page.close();
  });
});

describe('accessibility', () => {
  test.each(['dark', 'light'])('the connected workbench in the %s theme has no serious or critical violation', async (theme) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.evaluate((t) => localStorage.setItem('kestrin-ui-theme', t), theme);
    await page.reload();
    await connectLocal(page, sandbox.url);
    const { blocking, contrast } = await scanAccessibility(page);
    expect(blocking).toEqual([]);
    if (contrast.length) console.info(`${theme} theme colour-contrast findings:`, contrast.join(', '));
    expectQuiet();
    await page.close();
  });
});
