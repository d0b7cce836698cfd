// Driving the workbench page in end-to-end tests: opening it with a console watch, connecting,
// and reading the frame through its accessible names.

import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import Papa from 'papaparse';
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

export interface OpenPage {
  page: Page;
  /** Errors and warnings of the page: console messages, uncaught errors. */
  problems: string[];
  /** Fails the test when the page reported anything but the expected failed loads. */
  expectQuiet(expectedFailedLoads?: RegExp): void;
}

export async function openWorkbench(context: BrowserContext, url: string, viewport = { width: 1280, height: 900 }): Promise<OpenPage> {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const problems: string[] = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()} @ ${m.location().url}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.getByRole('button', { name: 'Connect', exact: true }).waitFor();
  return {
    page,
    problems,
    expectQuiet(expectedFailedLoads) {
      // A request that deliberately fails is reported by the browser itself as a failed load.
      const unexpected = problems.filter((p) => !(expectedFailedLoads && p.includes('Failed to load resource') && expectedFailedLoads.test(p)));
      expect(unexpected).toEqual([]);
    },
  };
}

export async function setEndpoint(page: Page, endpoint: string): Promise<void> {
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(endpoint);
}

/** Presses Connect and waits until the connect has ended (the button reads "Connect" again). */
export async function connect(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('button', { name: 'Connect', exact: true }).and(page.locator(':enabled')).waitFor();
}

export async function connectLocal(page: Page, endpoint: string): Promise<void> {
  await setEndpoint(page, endpoint);
  await connect(page);
}

export async function useCluster(page: Page, apiKey: string): Promise<void> {
  await page.getByRole('radio', { name: 'Cluster' }).check();
  await page.getByLabel('API Key', { exact: true }).fill(apiKey);
}

/**
 * The whole text of a code editor, given its text box (the editor's content element): the document the
 * editor holds, not only the lines it draws. The view is found the way the editor's own lookup
 * (EditorView.findFromDOM) finds it.
 */
export async function editorText(textbox: Locator): Promise<string> {
  return textbox.evaluate((content) => {
    type View = { state: { doc: { toString(): string } } };
    const view = (content as unknown as { cmTile?: { root?: { view?: View } } }).cmTile?.root?.view;
    if (!view) throw new Error('the element is not the content of a code editor');
    return view.state.doc.toString();
  });
}

/**
 * Replaces the whole text of a code editor the way a user does: select all, then type. (Filling the
 * element directly races with the editor's reading of the page's selection on a busy machine.)
 */
export async function fillEditor(textbox: Locator, text: string): Promise<void> {
  const keyboard = textbox.page().keyboard;
  await textbox.focus();
  await keyboard.press('ControlOrMeta+a');
  if (text === '') await keyboard.press('Delete');
  else await keyboard.insertText(text);
}

/** The names shown in the rail's collection list, in order. */
export async function railNames(page: Page): Promise<string[]> {
  return page.locator('.class-tree .class-item-name').allTextContents();
}

export async function errorLine(page: Page): Promise<string> {
  return (await page.locator('.connection-panel .error-message').textContent()) ?? '';
}

/** The tab names that can be chosen, in order. */
export async function enabledTabs(page: Page): Promise<string[]> {
  return page.getByRole('tab').and(page.locator(':enabled')).allTextContents();
}

export interface AxeFinding {
  id: string;
  impact: string;
  targets: string[];
}

const axeSource = createRequire(import.meta.url)('axe-core').source as string;
/** Elements whose accessible names are fixed and differ from their visible words (Help link, theme toggle). */
const FIXED_NAMES = ['.help-btn', '.theme-toggle'];

/**
 * Runs axe-core in the page (on the whole document, or only inside `selector`) and returns the serious and
 * critical findings that block, and the colour-contrast targets, which come from the fixed design tokens and
 * are reported rather than failed. The name mismatch of the elements with fixed names is not a finding.
 */
export async function scanAccessibility(page: Page, selector?: string): Promise<{ blocking: AxeFinding[]; contrast: string[] }> {
  await page.evaluate(axeSource);
  const all = await page.evaluate(async (within) => {
    type Result = { violations: { id: string; impact: string; nodes: { target: string[] }[] }[] };
    const axe = (window as unknown as { axe: { run(ctx: unknown, opts: object): Promise<Result> } }).axe;
    const { violations } = await axe.run(within ? { include: [[within]] } : document, { resultTypes: ['violations'] });
    return violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) }));
  }, selector);
  const blocking = all
    .map((v) => (v.id === 'label-content-name-mismatch' ? { ...v, targets: v.targets.filter((t) => !FIXED_NAMES.includes(t)) } : v))
    .filter((v) => (v.impact === 'serious' || v.impact === 'critical') && v.id !== 'color-contrast' && v.targets.length > 0);
  return { blocking, contrast: all.find((v) => v.id === 'color-contrast')?.targets ?? [] };
}

/** The Insert view's parts, as the insert, import and editor tests read them. */
export const insertView = {
  editor: (page: Page) => page.getByRole('textbox', { name: 'JSON editor' }),
  errorLine: (page: Page) => page.locator('.insert-result-column .error-message'),
  notice: (page: Page) => page.locator('.import-notice'),
  tiles: (page: Page) => page.locator('.insert-result .summary-value').allTextContents(),
  fileInput: (page: Page) => page.locator('.file-input input[type="file"]'),
};

/**
 * Whether a request is one the workbench sends after every connect for the database's details (the
 * server's version, the aliases, the tenants and the object counts); tests of other requests leave these out.
 */
export function isDetailsRequest(request: { method: string; path: string; body: string }): boolean {
  if (request.path === '/v1/meta' || request.path === '/v1/aliases' || (request.method === 'GET' && request.path.endsWith('/tenants'))) return true;
  return request.path === '/v1/graphql' && request.body.includes('Aggregate');
}

export interface ExportedFile {
  name: string;
  text: string;
  notice: string;
}

/** Exports from the Objects view and returns the downloaded file, and the notice once it tells the outcome. */
export async function exportFile(page: Page, scope: 'Current result' | 'Whole collection', format: 'JSON Lines' | 'CSV'): Promise<ExportedFile> {
  await page.getByRole('combobox', { name: 'Export scope' }).selectOption(scope);
  await page.getByRole('combobox', { name: 'Export format' }).selectOption(format);
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export', exact: true }).click()]);
  const notice = page.locator('.export-notice');
  await notice.waitFor();
  return { name: download.suggestedFilename(), text: await readFile((await download.path())!, 'utf8'), notice: (await notice.textContent())! };
}

/** A CSV export's rows, after its byte order mark. */
export function csvRows(text: string): string[][] {
  expect(text.startsWith('\uFEFF')).toBe(true);
  return Papa.parse<string[]>(text.slice(1), { newline: '\r\n', skipEmptyLines: true }).data;
}
