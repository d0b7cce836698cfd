// Brotli size of what the first page loads (the script and style sheet that index.html names, and every
// script they import statically), against the size budget; the chunks loaded on demand (the code editor,
// its GraphQL part, the desktop bridge) are listed with their sizes. Run after the interface build:
// `npm run bench:bundle`.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const BUDGET_BYTES = 60 * 1024;
const root = fileURLToPath(new URL('../build/ui/', import.meta.url));
const assets = path.join(root, 'assets');

function brotli(file: string): number {
  return zlib.brotliCompressSync(fs.readFileSync(file), { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

if (!fs.existsSync(path.join(root, 'index.html'))) throw new Error(`no built interface in ${root}: run npm run build:ui first`);
const html = fs.readFileSync(path.join(root, 'index.html'), 'utf8');
const named = [...html.matchAll(/(?:src|href)="\.\/assets\/([^"]+\.(?:js|css))"/g)].map((m) => m[1]!);
if (named.length === 0) throw new Error('index.html names no script or style sheet');

// Static imports (`import ... from "./x.js"`, `import "./x.js"`) load with the page; `import("./x.js")` does not.
const first_page = new Set<string>();
const pending = [...named];
while (pending.length > 0) {
  const file = pending.pop()!;
  if (first_page.has(file)) continue;
  first_page.add(file);
  if (!file.endsWith('.js')) continue;
  const code = fs.readFileSync(path.join(assets, file), 'utf8');
  for (const m of code.matchAll(/(?:from|import)\s*["']\.\/([^"']+\.js)["']/g)) pending.push(m[1]!);
}

const line = (file: string, note: string) =>
  console.log(`${file.padEnd(34)} ${String(fs.statSync(path.join(assets, file)).size).padStart(8)} B raw ${String(brotli(path.join(assets, file))).padStart(8)} B brotli${note}`);

let total = 0;
for (const file of [...first_page].sort()) {
  total += brotli(path.join(assets, file));
  line(file, '');
}
for (const file of fs.readdirSync(assets).filter((f) => f.endsWith('.js') && !first_page.has(f)).sort()) line(file, ' (loaded on demand)');
console.log(`first page, script + style sheet: ${total} B brotli; budget ${BUDGET_BYTES} B; ratio ${(total / BUDGET_BYTES).toFixed(2)} (target <= 1)`);
