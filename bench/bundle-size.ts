// Brotli size of the built interface's script and style sheet (the files the desktop shell embeds),
// against the size budget. Run after the interface build: `npm run bench:bundle`.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const BUDGET_BYTES = 60 * 1024;
const assets = fileURLToPath(new URL('../build/ui/assets/', import.meta.url));

function brotli(file: string): number {
  return zlib.brotliCompressSync(fs.readFileSync(file), { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

const files = fs.readdirSync(assets).filter((f) => /^index-.*\.(js|css)$/.test(f));
if (files.length === 0) throw new Error(`no built script or style sheet in ${assets}: run npm run build:ui first`);
let total = 0;
for (const f of files.sort()) {
  const size = brotli(path.join(assets, f));
  total += size;
  console.log(`${f.padEnd(28)} ${String(fs.statSync(path.join(assets, f)).size).padStart(8)} B raw ${String(size).padStart(8)} B brotli`);
}
for (const f of fs.readdirSync(assets).filter((f) => !/^index-/.test(f))) {
  console.log(`${f.padEnd(28)} ${String(brotli(path.join(assets, f))).padStart(8)} B brotli (loaded on demand)`);
}
console.log(`script + style sheet: ${total} B brotli; budget ${BUDGET_BYTES} B; ratio ${(total / BUDGET_BYTES).toFixed(2)} (target <= 1)`);
