// Helpers for the desktop end-to-end tests: a virtual display (Xvfb, unless one is set), WebKit's
// WebDriver on a free port, and the test build of the desktop shell (build/cmake-test/kestrin-ui)
// started by that driver. Everything returned has close(); register it with a Cleanup so that
// afterAll stops every process, also when a test fails half-way.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import type http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';
import type { LoggedRequest } from '../../sandbox/src/hooks.js';
import type { Sandbox } from '../../sandbox/src/server.js';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

/** The test build of the desktop shell, which has the --automation switch. */
export const testShell = path.join(repoRoot, 'build', 'cmake-test', 'kestrin-ui');
/** The test CA and the server certificate for 127.0.0.2 that it signed (made by scripts/build.sh). */
export const testCaDir = path.join(repoRoot, 'build', 'test-ca');
export const outputDir = path.join(repoRoot, 'e2e', 'output', 'desktop');
/** Where the shell's save dialogs save: the test build answers each one Save in this folder. */
export const savedDir = path.join(outputDir, 'saved');

export type Browser = WebdriverIO.Browser;

/** Polls `probe` until it returns a value other than undefined; fails with `what` after `timeoutMs`. */
export async function waitFor<T>(what: string, probe: () => T | undefined | Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** A process's output, kept whole so that tests can wait for a line in it. */
export class OutputLog {
  text = '';

  attach(child: ChildProcess): void {
    child.stdout?.on('data', (chunk: Buffer) => (this.text += chunk.toString('utf8')));
    child.stderr?.on('data', (chunk: Buffer) => (this.text += chunk.toString('utf8')));
  }

  lines(prefix: string): string[] {
    return this.text.split('\n').filter((line) => line.startsWith(prefix));
  }
}

function isRunning(pid: number): boolean {
  try {
    // A zombie has ended; only its parent's wait is missing.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/** The direct children of a process, from /proc. */
function childrenOf(pid: number): number[] {
  const children: number[] = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const list = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (list !== '') children.push(...list.split(/\s+/).map(Number));
    }
  } catch {
    // The process has ended.
  }
  return children;
}

/** Sends SIGTERM, then SIGKILL when the process has not ended after `graceMs`. */
async function stopPid(pid: number, graceMs = 10_000): Promise<void> {
  if (!isRunning(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  const deadline = Date.now() + graceMs;
  while (isRunning(pid) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  if (isRunning(pid)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // It ended meanwhile.
    }
  }
}

async function stopChild(child: ChildProcess, graceMs = 10_000): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(timer);
}

export interface Display {
  /** The value for DISPLAY. */
  name: string;
  close(): Promise<void>;
}

/** The display that is set (xvfb-run), or an Xvfb of its own on a free display number. */
export async function useDisplay(): Promise<Display> {
  if (process.env.DISPLAY) return { name: process.env.DISPLAY, close: async () => {} };
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const log = new OutputLog();
  log.attach(xvfb);
  try {
    const number = await new Promise<string>((resolve, reject) => {
      let text = '';
      xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolve(text.trim());
      });
      xvfb.once('error', reject);
      xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${log.text}`)));
    });
    return { name: `:${number}`, close: () => stopChild(xvfb) };
  } catch (e) {
    await stopChild(xvfb);
    throw e;
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

export interface DesktopSession {
  browser: Browser;
  /** The ids of the shell's web content processes (WebKit's WebKitWebProcess, below the shell, in its sandbox). */
  webProcesses(): number[];
  /** What the driver and the shell it started printed (the shell's stdout goes to the driver's). */
  output: OutputLog;
  close(): Promise<void>;
}

/**
 * Starts WebKitWebDriver on a free port and, through it, the test build of the shell with
 * --automation, its save dialogs answered in savedDir; the WebDriver session drives the shell's one window.
 * `env` is added to the environment of the driver and the shell, `args` to the shell's switches.
 */
export async function startDesktopShell(display: Display, options: { env?: NodeJS.ProcessEnv; args?: string[] } = {}): Promise<DesktopSession> {
  if (!existsSync(testShell)) {
    throw new Error(`${testShell} is missing: build the test build first (scripts/build.sh)`);
  }
  mkdirSync(savedDir, { recursive: true });
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...options.env, DISPLAY: display.name },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = new OutputLog();
  output.attach(driver);
  const shellPids = new Set<number>();
  const close = async () => {
    for (const pid of childrenOf(driver.pid ?? -1)) shellPids.add(pid);
    await stopChild(driver);
    // Normally gone with the session; never leave one behind.
    for (const pid of shellPids) await stopPid(pid);
  };
  try {
    await waitFor('WebKitWebDriver to be ready', async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driver.exitCode}): ${output.text}`);
      try {
        const reply = await fetch(`http://127.0.0.1:${port}/status`);
        const status = (await reply.json()) as { value?: { ready?: boolean } };
        return status.value?.ready ? true : undefined;
      } catch {
        return undefined;
      }
    });
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'warn',
      connectionRetryTimeout: 60_000,
      connectionRetryCount: 0,
      capabilities: {
        'webkitgtk:browserOptions': { binary: testShell, args: ['--automation', `--save-dialog-folder=${savedDir}`, ...(options.args ?? [])] },
      } as WebdriverIO.Capabilities,
    });
    for (const pid of childrenOf(driver.pid ?? -1)) shellPids.add(pid);
    const descendants = (pid: number): number[] => childrenOf(pid).flatMap((child) => [child, ...descendants(child)]);
    const command = (pid: number) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      } catch {
        return '';
      }
    };
    return {
      browser,
      output,
      webProcesses: () => [...shellPids].flatMap(descendants).filter((pid) => command(pid).startsWith('WebKitWebProces')),
      close: async () => {
        try {
          // Ends the session: the shell's view closes, and with it the window and the process.
          await browser.deleteSession();
        } finally {
          await close();
        }
      },
    };
  } catch (e) {
    await close();
    throw e;
  }
}

/** Reads the request log of a sandbox served over HTTPS with a certificate from the test CA. */
export function tlsSandboxRequests(sandbox: Sandbox, ca: string, since = 0): Promise<LoggedRequest[]> {
  return new Promise((resolve, reject) => {
    const request = https.get(`${sandbox.url}/__sandbox/requests?since=${since}`, { ca }, (reply) => {
      let body = '';
      reply.setEncoding('utf8');
      reply.on('data', (chunk: string) => (body += chunk));
      reply.on('end', () => {
        if (reply.statusCode !== 200) reject(new Error(`GET /__sandbox/requests answered ${reply.statusCode}`));
        else resolve(JSON.parse(body) as LoggedRequest[]);
      });
    });
    request.on('error', reject);
  });
}

export interface TestCertificates {
  ca: string;
  /** The file the CA is read from. */
  caPath: string;
  /** The certificate and key for 127.0.0.2, the one address the test CA may certify. */
  cert: string;
  key: string;
  /** A certificate and key for 127.0.0.3, signed by the test CA outside its name constraint. */
  outsideCert: string;
  outsideKey: string;
}

/** The test CA's files; fails with a hint when scripts/build.sh has not made them. */
export function testCertificates(): TestCertificates {
  const file = (name: string) => {
    const full = path.join(testCaDir, name);
    if (!existsSync(full)) throw new Error(`${full} is missing: scripts/build.sh makes the test CA`);
    return readFileSync(full, 'utf8');
  };
  return {
    ca: file('ca.pem'),
    caPath: path.join(testCaDir, 'ca.pem'),
    cert: file('server.pem'),
    key: file('server.key'),
    outsideCert: file('outside.pem'),
    outsideKey: file('outside.key'),
  };
}

/** An HTTPS server on `host` and a free port, answering every request with `handle`. */
export async function startHttpsServer(
  host: string,
  tls: { cert: string; key: string },
  handle: (request: http.IncomingMessage, reply: http.ServerResponse) => void,
): Promise<{ url: string; close(): Promise<void> }> {
  const server = https.createServer(tls, handle);
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, () => resolve());
  });
  const { port } = server.address() as net.AddressInfo;
  return {
    url: `https://${host}:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
