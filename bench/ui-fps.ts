// Frame rate and idle CPU of the connected page in Chromium drawing in software (--disable-gpu, as the test
// harness starts it), against a plain page in the same run:
//   frame rate: animation frames per second over 3 s, with the page still and (Overview) while it scrolls;
//   CPU:        processor time of the browser's processes over 5 s with the page still, in % of one core:
//               right after the last input, and once the page counts as idle (10 s without input).
// Each view is measured as shipped and once more with the software marking removed (backdrop blurs drawn, the
// strip moved every frame), which shows what the marking saves; a plain page with a moving band of text shows
// what moving text costs the browser at all. Targets: frame-rate ratio at least 0.8, idle
// CPU at most 5 % of one core. Run after the interface build: `npm run bench:ui-fps`. The machine's load
// changes the absolute numbers; compare the ratios of one run only.

import { readdirSync, readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launchBrowser, serveUi, startSandbox } from '../e2e/harness.js';

const FRAME_MS = 3000;
const IDLE_MS = 5000;
// The page counts as idle after 10 s without input; measured from 1 s later.
const IDLE_AFTER_MS = 11_000;
const TICKS_PER_SECOND = 100;

/** Processor time (s) of the Chromium processes started by this process. */
function browserCpuSeconds(): number {
  const parent = new Map<number, number>();
  const ticks = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // The process ended meanwhile.
    }
  }
  const descends = (pid: number): boolean => {
    for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) if (p === process.pid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, t] of ticks) if (descends(pid)) total += t;
  return total / TICKS_PER_SECOND;
}

/** Animation frames per second over FRAME_MS; with `scroll`, the page scrolls up and down meanwhile. Passed
    as source text: the bench runner's compiler would wrap named functions in a helper the page lacks. */
function frameRate(page: Page, scroll: boolean): Promise<number> {
  return page.evaluate(`new Promise((resolve) => {
    let frames = 0;
    let step = 6;
    const start = performance.now();
    function tick(now) {
      frames++;
      if (${scroll}) {
        const max = document.documentElement.scrollHeight - innerHeight;
        if (scrollY + step > max || scrollY + step < 0) step = -step;
        scrollBy(0, step);
      }
      if (now - start < ${FRAME_MS}) requestAnimationFrame(tick);
      else resolve((frames * 1000) / (now - start));
    }
    requestAnimationFrame(tick);
  })`) as Promise<number>;
}

async function cpuPercent(page: Page): Promise<number> {
  const before = browserCpuSeconds();
  const start = performance.now();
  await page.waitForTimeout(IDLE_MS);
  return ((browserCpuSeconds() - before) * 100 * 1000) / (performance.now() - start);
}

/** CPU right after the last input (the strip moves), and once the page counts as idle (the strip may rest). */
async function idleCpuPercent(page: Page): Promise<[number, number]> {
  await page.mouse.move(0, 700);
  const moving = await cpuPercent(page);
  await page.waitForTimeout(IDLE_AFTER_MS - IDLE_MS);
  return [moving, await cpuPercent(page)];
}

const sandbox = await startSandbox({ demo: true });
const ui = await serveUi();
const browser = await launchBrowser();

interface Row {
  name: string;
  fps: number;
  scrollFps?: number;
  cpu: [number, number];
}
const rows: Row[] = [];

async function measure(name: string, page: Page, scroll: boolean): Promise<void> {
  const fps = await frameRate(page, false);
  const scrollFps = scroll ? await frameRate(page, true) : undefined;
  if (scroll) await page.evaluate(() => scrollTo(0, 0));
  rows.push({ name, fps, scrollFps, cpu: await idleCpuPercent(page) });
}

try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  // The plain page is a paragraph: its scroll figure is its still frame rate, the stricter baseline.
  const plainText = '<p style="font: 17px sans-serif">A plain page.</p>';
  await page.setContent(`<!doctype html><title>plain</title>${plainText}`);
  await measure('plain page', page, true);
  // The same page with a bare band of text moving as the community strip does in software drawing: what the
  // browser spends on moving any text at that speed, the floor of the CPU figure after input.
  await page.setContent(`<!doctype html><title>plain</title><style>
    @keyframes slide { to { transform: translateX(-50%); } }
    .band { width: 520px; overflow: hidden; white-space: nowrap; font: 800 14px sans-serif; }
    .band div { width: max-content; animation: slide 30s steps(830) infinite; }
  </style><div class="band"><div>${'Made with love for the developer community · '.repeat(4)}</div></div>${plainText}`);
  await measure('plain page, moving band', page, true);

  await page.goto(ui.url);
  await page.getByRole('textbox', { name: 'Connection URI' }).fill(sandbox.url);
  await page.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.getByRole('heading', { name: 'Collections (3)' }).waitFor();
  const marked = await page.evaluate(() => document.documentElement.dataset.drawing === 'software');
  console.log(`software drawing detected by the page: ${marked ? 'yes' : 'no'}`);

  const views: [string, () => Promise<void>][] = [
    ['Overview', async () => {}],
    ['Objects', async () => {
      await page.getByRole('button', { name: /^Product/ }).click();
      await page.getByRole('tab', { name: 'Objects' }).click();
      await page.locator('.object-card').first().waitFor();
    }],
    ['Index', async () => {
      await page.getByRole('tab', { name: 'Index' }).click();
      await page.getByRole('table', { name: 'Property index options of Product' }).waitFor();
    }],
  ];
  for (const [view, open] of views) {
    await open();
    await measure(view, page, view === 'Overview');
    await page.evaluate(() => delete document.documentElement.dataset.drawing);
    await measure(`${view}, blurs drawn`, page, view === 'Overview');
    if (marked) await page.evaluate(() => (document.documentElement.dataset.drawing = 'software'));
  }
  await page.close();

  const plain = rows[0];
  const fmt = (n: number | undefined, digits = 1) => (n === undefined ? '-' : n.toFixed(digits));
  console.log('page                      fps   ratio   scroll fps   ratio   CPU % after input   CPU % idle');
  for (const r of rows) {
    console.log(
      `${r.name.padEnd(23)} ${fmt(r.fps).padStart(5)}  ${fmt(r.fps / plain.fps, 2).padStart(6)}   ${fmt(r.scrollFps).padStart(10)}  ${fmt(r.scrollFps && r.scrollFps / plain.scrollFps!, 2).padStart(6)}   ${fmt(r.cpu[0]).padStart(17)}   ${fmt(r.cpu[1]).padStart(10)}`,
    );
  }
} finally {
  await browser.close();
  await ui.close();
  await sandbox.close();
}
