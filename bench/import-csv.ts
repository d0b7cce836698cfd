// How fast the import's CSV reader turns a 50 MB CSV into typed rows, against the papaparse package
// parsing the same text in the same process (header row, dynamic typing).
//   text: generated, with quoted cells, doubled quotes, commas and line breaks inside quotes, CR LF line ends,
//         and int, number, boolean, list and text columns typed by a collection's properties;
//   time: median of 5 alternating rounds each; the ratio ours / papaparse (target: at most 1.5);
//   memory: heap held by the parsed rows (after collection) and the process's peak resident size.
// Run: `npm run bench:import-csv`.

import v8 from 'node:v8';
import vm from 'node:vm';
import Papa from 'papaparse';
import { parse_csv } from '../ui/insert/csv.ts';
import { median } from './page_timing.js';

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc') as () => void;

const TARGET_BYTES = 50 * 1024 * 1024;
const ROUNDS = 5;

const COLLECTION = {
  class: 'Product',
  properties: [
    { name: 'id', dataType: ['int'] },
    { name: 'title', dataType: ['text'] },
    { name: 'price', dataType: ['number'] },
    { name: 'in_stock', dataType: ['boolean'] },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'description', dataType: ['text'] },
  ],
};

/** A deterministic CSV of about `bytes` characters. */
function generate(bytes: number): string {
  const words = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel', 'india', 'juliet'];
  const parts = ['id,title,price,in_stock,tags,description\r\n'];
  let size = parts[0]!.length;
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let i = 0; size < bytes; i++) {
    const w = (k: number) => words[(next() >> 4) % words.length]! + k;
    const title = i % 3 === 0 ? `"${w(1)}, ${w(2)}"` : w(3);
    const description = i % 4 === 0 ? `"${w(4)} said ""${w(5)}""\nand ${w(6)}, then ${w(7)}"` : `${w(8)} ${w(9)} ${w(10)}`;
    const line = `${i},${title},${(next() % 100000) / 100},${i % 2 === 0 ? 'true' : 'false'},${w(11)}|${w(12)}|${w(13)},${description}\r\n`;
    parts.push(line);
    size += line.length;
  }
  return parts.join('');
}

const text = generate(TARGET_BYTES);
const megabytes = Buffer.byteLength(text) / 1024 / 1024;

function ours(): unknown[] {
  return parse_csv(text, COLLECTION);
}

function theirs(): unknown[] {
  return Papa.parse(text, { header: true, dynamicTyping: true, skipEmptyLines: true }).data;
}

function time(run: () => unknown[]): { ms: number; rows: number } {
  gc();
  const start = performance.now();
  const rows = run();
  return { ms: performance.now() - start, rows: rows.length };
}

function retained(run: () => unknown[]): number {
  gc();
  const before = process.memoryUsage().heapUsed;
  const rows = run();
  gc();
  const held = process.memoryUsage().heapUsed - before;
  if (rows.length === 0) throw new Error('no rows');
  return held;
}

// Both readers must agree on the rows before they are timed.
const a = ours() as Record<string, unknown>[];
const b = theirs() as Record<string, unknown>[];
if (a.length !== b.length) throw new Error(`row counts differ: ${a.length} vs ${b.length}`);
for (const i of [0, 1, 4, Math.floor(a.length / 2), a.length - 1]) {
  if (a[i]!.description !== b[i]!.description || a[i]!.id !== b[i]!.id || a[i]!.in_stock !== b[i]!.in_stock) {
    throw new Error(`row ${i} differs: ${JSON.stringify(a[i])} vs ${JSON.stringify(b[i])}`);
  }
}

const our_ms: number[] = [];
const their_ms: number[] = [];
for (let round = 0; round < ROUNDS; round++) {
  our_ms.push(time(ours).ms);
  their_ms.push(time(theirs).ms);
}
const ours_median = median(our_ms);
const theirs_median = median(their_ms);
const our_heap = retained(ours);
const their_heap = retained(theirs);

const mb = (n: number) => `${(n / 1024 / 1024).toFixed(0)} MB`;
console.log(`CSV text: ${megabytes.toFixed(1)} MB, ${a.length} rows`);
console.log(`parse_csv: median ${ours_median.toFixed(0)} ms (${(megabytes / (ours_median / 1000)).toFixed(0)} MB/s), rows held ${mb(our_heap)}`);
console.log(`papaparse: median ${theirs_median.toFixed(0)} ms (${(megabytes / (theirs_median / 1000)).toFixed(0)} MB/s), rows held ${mb(their_heap)}`);
console.log(`peak resident size of the process: ${mb(process.resourceUsage().maxRSS * 1024)}`);
console.log(`ratio parse_csv / papaparse: ${(ours_median / theirs_median).toFixed(2)} (target <= 1.5)`);
