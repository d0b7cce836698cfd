// How many Preact components render, and which, in three interactions in Chromium:
//   counts:  the object counts' reply arriving after the rail is drawn (5 collections; the counts come
//            in one reply, held until the page is quiet and the counter is reset);
//   typing:  one letter typed at the end of the GraphQL console's query;
//   edit:    one card's Edit box opening in the Objects view (10 cards).
// The interface is built again into build/bench-renders/ from the current sources (not minified, so that
// components keep their names), with render_count.ts loaded before ui/main.tsx: it counts every render
// through Preact's render hook. After each action the bench waits for what the action shows and then
// until two animation frames pass without a render. Prints, per interaction, the median over the rounds
// of the total renders and of each component's renders, and which of the top-level panels rendered.
// Run: `npm run bench:ui-renders` (no separate interface build needed).

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page, Route } from 'playwright-core';
import { build, type Plugin } from 'vite';
import { launchBrowser, serveUi, startSandbox, uiConfigFile } from '../e2e/harness.js';
import { normaliseClass } from '../sandbox/src/schema.js';
import { median } from './page_timing.js';

const ROUNDS = 3;
const COLLECTIONS = ['Doc', 'Author', 'Book', 'Note', 'Tag'];
const OBJECTS = 10;

/** The frame's parts and the views' panels (ui/frame/app.tsx, ui/main.tsx). */
const PANELS = ['App', 'LeftRail', 'TopBar', 'Tabs', 'ContentPanel', 'DeleteDialog',
  'OverviewPanel', 'SchemaPanel', 'ObjectsView', 'InsertView', 'IndexPanel', 'GraphqlPanel', 'RawPanel'];

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const outDir = path.join(repoRoot, 'build', 'bench-renders');

/** The page's script starts with the render counter, then the interface's own entry. */
function countingEntry(): Plugin {
  const id = '\0render-counting-entry';
  const files = [path.join(repoRoot, 'bench', 'render_count.ts'), path.join(repoRoot, 'ui', 'main.tsx')];
  return {
    name: 'render-counting-entry',
    enforce: 'pre',
    resolveId: (source, importer) => (importer?.endsWith('index.html') && source.endsWith('main.tsx') ? id : null),
    load: (loaded) => (loaded === id ? files.map((f) => `import ${JSON.stringify(f)};`).join('\n') : null),
  };
}

async function buildAndServe(): Promise<{ url: string; close(): Promise<void> }> {
  await build({ configFile: uiConfigFile, logLevel: 'warn', plugins: [countingEntry()], build: { outDir, minify: false } });
  return serveUi(outDir);
}

/**
 * In the page: resolves after two animation frames in a row without a render (the frames after the
 * action itself included); gives up after 60 frames, when something renders on every frame.
 */
const SETTLE = `new Promise((resolve) => {
  const total = () => Object.values(window.__renders).reduce((a, b) => a + b, 0);
  let last = total(), quiet = 0, frames = 0;
  const frame = () => requestAnimationFrame(() => {
    const now = total();
    quiet = now === last ? quiet + 1 : 0;
    last = now;
    if (quiet >= 2 || ++frames >= 60) resolve(quiet >= 2);
    else frame();
  });
  frame();
})`;

async function settle(page: Page): Promise<void> {
  if (!(await page.evaluate(SETTLE))) console.warn('warning: components still render on every frame');
}

/** The requests of a page that have not finished yet. */
function inFlight(page: Page): (most: number) => Promise<void> {
  let open = 0;
  let waiters: { most: number; resolve: () => void }[] = [];
  const check = () => {
    waiters = waiters.filter((w) => (open <= w.most ? (w.resolve(), false) : true));
  };
  page.on('request', () => open++);
  const done = () => {
    open--;
    check();
  };
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  return (most) => new Promise((resolve) => {
    waiters.push({ most, resolve });
    check();
  });
}

type Renders = Record<string, number>;

/** What the code editor's content element holds (the way EditorView.findFromDOM finds its view). */
type EditorContent = { cmTile: { root: { view: { state: { doc: { toString(): string } } } } } };

const reset = (page: Page) => page.evaluate('window.__resetRenders()');
const read = (page: Page) => page.evaluate('window.__renders') as Promise<Renders>;

async function round(pageOf: () => Promise<Page>, uiUrl: string, sandboxUrl: string): Promise<Record<string, Renders>> {
  const page = await pageOf();
  const idle = inFlight(page);
  try {
    // The first count request is held until the drawn page is quiet; any other goes on.
    let held: ((route: Route) => void) | null = null;
    const countRequest = new Promise<Route>((resolve) => (held = resolve));
    await page.route(`${sandboxUrl}/v1/graphql`, (route) => {
      if (held === null || route.request().method() !== 'POST' || !route.request().postData()?.includes('Aggregate')) return route.continue();
      held(route);
      held = null;
    });
    await page.goto(uiUrl);
    await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandboxUrl);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    const route = await countRequest;
    await page.locator('.class-tree .class-item').nth(COLLECTIONS.length - 1).waitFor();
    await idle(1);
    await settle(page);
    if (Object.keys(await read(page)).length === 0) throw new Error('no component render was counted on connect');
    await reset(page);
    await route.continue();
    await page.waitForFunction(`document.querySelectorAll('.class-tree .class-item-count').length === ${COLLECTIONS.length}`);
    await settle(page);
    const counts = await read(page);
    await page.unroute(`${sandboxUrl}/v1/graphql`);

    await page.getByRole('tab', { name: 'GraphQL' }).click();
    const editor = page.getByRole('textbox', { name: 'GraphQL Query' });
    await editor.waitFor();
    await editor.focus();
    await page.keyboard.press('ControlOrMeta+End');
    await idle(0);
    await settle(page);
    await reset(page);
    await page.keyboard.type('a');
    await page.waitForFunction((content) => (content as unknown as EditorContent).cmTile.root.view.state.doc.toString().endsWith('a'), await editor.elementHandle());
    await settle(page);
    const typing = await read(page);

    await page.getByRole('button', { name: /^Doc/ }).click();
    await page.getByRole('tab', { name: 'Objects' }).click();
    await page.locator('.object-card').nth(OBJECTS - 1).waitFor();
    await idle(0);
    await settle(page);
    await reset(page);
    await page.locator('.object-card').first().getByRole('button', { name: '✎ Edit' }).click();
    await page.locator('.object-edit-textarea .cm-content').waitFor();
    await settle(page);
    const edit = await read(page);
    return { counts, typing, edit };
  } finally {
    await page.close();
  }
}

function report(label: string, rounds: Renders[]): void {
  const totals = rounds.map((r) => Object.values(r).reduce((a, b) => a + b, 0));
  const names = [...new Set(rounds.flatMap((r) => Object.keys(r)))];
  const byName = names
    .map((name) => [name, median(rounds.map((r) => r[name] ?? 0))] as const)
    .filter(([, n]) => n > 0)
    .sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  const panels = PANELS.flatMap((panel) => byName.filter(([name]) => name === panel).map(([name, n]) => `${name}×${n}`));
  console.log(`${label}`);
  console.log(`  renders: ${median(totals)} (rounds: ${totals.join(', ')}), components: ${byName.length}`);
  console.log(`  panels rendered: ${panels.length > 0 ? panels.join(', ') : 'none'}`);
  console.log(`  ${byName.map(([name, n]) => `${name}×${n}`).join(', ')}`);
}

const ui = await buildAndServe();
const sandbox = await startSandbox();
const browser = await launchBrowser();
try {
  for (const name of COLLECTIONS) {
    sandbox.db.addClass(normaliseClass({ class: name, vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }, { name: 'rank', dataType: ['int'] }] }, sandbox.db, { modules: [] }));
  }
  const docs = sandbox.db.objectsOf('Doc');
  for (let i = 0; i < OBJECTS; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    docs.set(id, { class: 'Doc', id, properties: { title: `Document ${i}`, rank: i }, creationTimeUnix: 1, lastUpdateTimeUnix: 1 });
  }
  const newPage = async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    return page;
  };
  const rounds: Record<string, Renders>[] = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await round(newPage, ui.url, sandbox.url));
  console.log(`component renders, ${COLLECTIONS.length} collections, ${OBJECTS} objects, rounds: ${ROUNDS} (medians)`);
  report('the count reply arrives:', rounds.map((r) => r.counts!));
  report('one letter typed in the GraphQL query:', rounds.map((r) => r.typing!));
  report('one card\'s Edit box opens:', rounds.map((r) => r.edit!));
} finally {
  await browser.close();
  await sandbox.close();
  await ui.close();
}
