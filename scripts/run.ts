// Runs the workbench (`make run`, after install-deps and build):
//  1. the database: when nothing listens on 127.0.0.1:8083 (the interface's
//     default endpoint), starts the newest real Weaviate server release there (built
//     by scripts/install-deps.sh --run), with its data kept in
//     $XDG_DATA_HOME/kestrin/weaviate (default ~/.local/share), the sandbox's embedder
//     as its transformers inference endpoint, and the demo data loaded through its
//     REST API when the database is empty. With KESTRIN_DB=sandbox, or when the real
//     server is not built, it starts the sandbox server there in this process, with
//     its demo data (scripts/run-database.ts). A server that already listens there is
//     left alone;
//  2. the interface: opens the desktop window when there is a display and the
//     desktop shell is built, otherwise serves build/ui on a loopback address
//     and prints that address.
// Ctrl-C (SIGINT) or SIGTERM stops everything this script started; it then exits 0.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { preview, type PreviewServer } from 'vite';
import { startRunDatabase } from './run-database.js';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const uiConfigFile = path.join(repoRoot, 'ui', 'vite.config.ts');
const uiIndex = path.join(repoRoot, 'build', 'ui', 'index.html');
/** The desktop shell, a Release build made by `scripts/build.sh --release`. */
const desktopShell = path.join(repoRoot, 'build', 'release', 'kestrin-ui');

const databaseHost = '127.0.0.1';
const databasePort = 8083;
/** Vite's usual preview port; the next free one is taken when it is busy. */
const uiPort = 4173;

function log(message: string): void {
  console.log(`kestrin: ${message}`);
}

/** Whether something accepts TCP connections on host:port. */
function isListening(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    const done = (listening: boolean) => {
      socket.destroy();
      resolve(listening);
    };
    socket.setTimeout(2000, () => done(false));
    socket.once('connect', () => done(true));
    socket.once('error', () => done(false));
  });
}

interface Closable {
  close(): Promise<void>;
}

/** Starts the database on the default endpoint's port, unless a server is there already. */
async function ensureDatabase(): Promise<Closable | undefined> {
  const existing = `http://${databaseHost}:${databasePort}`;
  if (await isListening(databaseHost, databasePort)) {
    log(`a server already listens on ${existing}; leaving it alone and using it`);
    return undefined;
  }
  try {
    return await startRunDatabase({ kind: process.env.KESTRIN_DB, host: databaseHost, port: databasePort, log });
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === 'EADDRINUSE') {
      log(`a server started listening on ${existing} meanwhile; leaving it alone and using it`);
      return undefined;
    }
    throw e;
  }
}

function hasDisplay(): boolean {
  if (process.platform === 'darwin') return true;
  return Boolean(process.env.DISPLAY || process.env.WAYLAND_DISPLAY);
}

/**
 * Opens the workbench in the desktop shell's window. Used when there is a
 * display and build/release/kestrin-ui exists; closing the window ends the run.
 * The shell ends cleanly on SIGTERM (and on the terminal's SIGINT), so stop()
 * can wait for it.
 */
function openDesktopShell(onExit: (code: number) => void): ChildProcess {
  log(`opening the desktop window (${path.relative(repoRoot, desktopShell)})`);
  const child = spawn(desktopShell, [], { stdio: 'inherit' });
  child.once('error', (e) => {
    log(`the desktop shell failed to start: ${e.message}`);
    onExit(1);
  });
  child.once('exit', (code, signal) => {
    log(`the desktop window closed${signal ? ` (${signal})` : ''}`);
    onExit(code ?? 0);
  });
  return child;
}

/** Serves the built interface on a loopback address (vite preview). */
async function serveUi(): Promise<PreviewServer> {
  const server = await preview({
    configFile: uiConfigFile,
    logLevel: 'warn',
    preview: { host: '127.0.0.1', port: uiPort, strictPort: false, open: false },
  });
  const url = server.resolvedUrls?.local[0];
  if (url === undefined) {
    await server.close();
    throw new Error('the preview server reported no local address');
  }
  console.log(`\nKestrin DB is at ${url}\n`);
  return server;
}

async function main(): Promise<void> {
  if (!existsSync(uiIndex)) {
    throw new Error(`${path.relative(repoRoot, uiIndex)} is missing: build first (scripts/build.sh, or make run)`);
  }

  let database: Closable | undefined;
  let uiServer: PreviewServer | undefined;
  let desktop: ChildProcess | undefined;
  let stopping = false;

  /** Stops what this script started, newest first, then exits. */
  const stop = async (code: number): Promise<void> => {
    if (stopping) return;
    stopping = true;
    log('stopping');
    if (desktop && desktop.exitCode === null && desktop.signalCode === null) {
      const exited = new Promise((resolve) => desktop!.once('exit', resolve));
      desktop.kill('SIGTERM');
      await exited;
    }
    await uiServer?.close();
    await database?.close();
    process.exit(code);
  };

  for (const signal of ['SIGINT', 'SIGTERM'] as const) {
    process.on(signal, () => {
      if (stopping) {
        // A second Ctrl-C while stopping: give up waiting.
        process.exit(1);
      }
      void stop(0);
    });
  }

  try {
    database = await ensureDatabase();
    if (stopping) return;
    if (hasDisplay() && existsSync(desktopShell)) {
      desktop = openDesktopShell((code) => void stop(code));
    } else {
      uiServer = await serveUi();
    }
  } catch (e) {
    console.error(`kestrin: ${e instanceof Error ? e.message : String(e)}`);
    await stop(1);
    return;
  }
  log('press Ctrl-C to stop');
}

await main();
