// Measures start-up of the desktop shell against the minimal WebKitGTK program (see run.sh).
// Each run gets --report-first-paint=<CLOCK_MONOTONIC ns taken just before the spawn> and prints
// "first-paint-ms: <ms>" once the page's root has content and two animation frames have passed.
// Four programs run in turn, after one unmeasured warm-up run each: the minimal program with its tiny
// page at WebKit's default drawing (the baseline of the target ratio), the same drawing the way the
// shell chooses for this machine (without compositing when there is no GPU), the minimal program
// serving the built interface from build/ui that way (the page's own cost, without the shell), and
// kestrin-ui. Then the shell's size, and the resident memory and CPU use of each program once idle.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: {
    tree: { type: 'string', default: 'build/cmake-bench' },
    runs: { type: 'string', default: '10' },
    ui: { type: 'string', default: 'build/ui' },
  },
});
const tree = values.tree!;
const runs = Number(values.runs);
const shell = path.join(tree, 'kestrin-ui');
const minimal = path.join(tree, 'kestrin-startup-minimal');
const TARGET_RATIO = 1.3;
const IDLE_MS = 5000;
// The interface counts as idle after 10 s without input; measured from 1 s later.
const PAGE_IDLE_MS = 11_000;

interface Started {
  pid: number;
  firstPaintMs: number;
  stop(): Promise<void>;
}

interface Program {
  label: string;
  binary: string;
  args: string[];
}

/** Starts a program and resolves once it reports its first paint. */
function start({ binary, args }: Program): Promise<Started> {
  return new Promise((resolve, reject) => {
    // process.hrtime is CLOCK_MONOTONIC on Linux, as the program's clock_gettime.
    const stamp = process.hrtime.bigint();
    const child = spawn(binary, [`--report-first-paint=${stamp}`, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const exited = new Promise<void>((done) => child.once('exit', () => done()));
    const stop = async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timer);
    };
    const timeout = setTimeout(() => {
      void stop().then(() => reject(new Error(`${binary} reported no first paint in 30 s: ${output}`)));
    }, 30_000);
    child.stdout.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      const match = /first-paint-ms: ([\d.]+)/.exec(output);
      if (match) {
        clearTimeout(timeout);
        resolve({ pid: child.pid!, firstPaintMs: Number(match[1]), stop });
      }
    });
    child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.once('error', (e) => {
      clearTimeout(timeout);
      reject(e);
    });
  });
}

const missedReports: string[] = [];

/** One measured start; a run that reports nothing is counted, shown at the end, and run again once. */
async function firstPaint(program: Program): Promise<number> {
  for (let attempt = 1; ; attempt++) {
    try {
      const started = await start(program);
      await started.stop();
      return started.firstPaintMs;
    } catch (e) {
      missedReports.push(program.label);
      if (attempt === 2) throw e;
    }
  }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function rssKiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0);
}

function descendants(pid: number): number[] {
  const found: number[] = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const list = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
    for (const child of list === '' ? [] : list.split(/\s+/).map(Number)) found.push(child, ...descendants(child));
  }
  return found;
}

/** User and system CPU time of a process, in clock ticks; 0 once it is gone. */
function cpuTicks(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime and stime are fields 14 and 15
  } catch {
    return 0;
  }
}
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

/** The X servers (Xvfb under run.sh) also draw for the program. */
function xServers(): number[] {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => {
      try {
        return /^(Xvfb|Xorg)$/.test(commandName(pid));
      } catch {
        return false;
      }
    });
}

function commandName(pid: number): string {
  return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
}

const mib = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;

const programs: Program[] = [
  { label: 'minimal program, tiny page', binary: minimal, args: [] },
  { label: 'minimal program, tiny page, shell drawing', binary: minimal, args: ['--shell-rendering'] },
  {
    label: 'minimal program, interface, shell drawing',
    binary: minimal,
    args: ['--shell-rendering', `--serve-dir=${path.resolve(values.ui!)}`],
  },
  { label: 'kestrin-ui', binary: shell, args: [] },
];
const gpu = existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
console.log(`bench: ${runs} runs each, in turn; ${gpu ? 'a GPU render node exists' : 'no GPU render node: the shell draws without compositing'}; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
for (const program of programs) await firstPaint(program);
const times = programs.map(() => [] as number[]);
for (let i = 0; i < runs; i++) {
  for (const [index, program] of programs.entries()) times[index]!.push(await firstPaint(program));
}
const medians = times.map(median);
for (const [index, program] of programs.entries()) {
  console.log(`first paint, ${program.label.padEnd(44)} median ${medians[index]!.toFixed(1).padStart(7)} ms  [${times[index]!.map((t) => t.toFixed(0)).join(' ')}]`);
}
const verdict = (ratio: number) => `${ratio.toFixed(2)} (target <= ${TARGET_RATIO}: ${ratio <= TARGET_RATIO ? 'met' : 'NOT met'})`;
console.log(`ratio kestrin-ui / minimal program at WebKit's default drawing: ${verdict(medians[3]! / medians[0]!)}`);
console.log(`ratio kestrin-ui / minimal program drawing as the shell does: ${verdict(medians[3]! / medians[1]!)}`);
console.log(`  of which the interface page (minimal program, interface / tiny page): ${(medians[2]! / medians[1]!).toFixed(2)}`);
console.log(`  and the shell around the same page (kestrin-ui / minimal program, interface): ${(medians[3]! / medians[2]!).toFixed(2)}`);

if (missedReports.length > 0) {
  console.log(`runs that reported no first paint within 30 s (run again): ${missedReports.join('; ')}`);
}

const size = statSync(shell).size;
const scratch = mkdtempSync(path.join(os.tmpdir(), 'kestrin-bench-'));
try {
  const stripped = path.join(scratch, 'kestrin-ui');
  execFileSync('strip', ['-o', stripped, shell]);
  console.log(`executable (Release with test switches): ${mib(size)}, stripped ${mib(statSync(stripped).size)}`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

// Resident memory once idle, of each program and of its WebKit processes, and the CPU time the
// whole tree (and the X server drawing for it) uses while nothing happens: from 5 s after the start
// (the interface's community strip still moves) and again once the interface counts as idle (no input
// for 10 s; where it draws without a GPU, the strip then rests).
for (const program of programs) {
  const idle = await start(program);
  try {
    const busy = () => [idle.pid, ...descendants(idle.pid), ...xServers()].reduce((sum, pid) => sum + cpuTicks(pid), 0);
    const cpuPercent = async () => {
      const before = busy();
      await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
      return (((busy() - before) / CLOCK_TICKS / (IDLE_MS / 1000)) * 100).toFixed(0);
    };
    await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
    const own = rssKiB(idle.pid);
    const helpers = descendants(idle.pid).map((pid) => ({ name: commandName(pid), kib: rssKiB(pid) }));
    const total = own + helpers.reduce((sum, h) => sum + h.kib, 0);
    const moving = await cpuPercent();
    await new Promise((resolve) => setTimeout(resolve, PAGE_IDLE_MS - 2 * IDLE_MS));
    const rested = await cpuPercent();
    console.log(
      `idle, ${program.label}: resident ${mib(own * 1024)}; with its WebKit processes ` +
        `(${helpers.map((h) => `${h.name} ${mib(h.kib * 1024)}`).join(', ')}) ${mib(total * 1024)}; ` +
        `CPU ${moving} % of one core 5-10 s after the start, ${rested} % once the page counts as idle`,
    );
  } finally {
    await idle.stop();
  }
}
