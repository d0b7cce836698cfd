// A Secret Service of the tests' own: a private session bus (dbus-daemon) with GNOME Keyring on it, its
// login keyring made and unlocked with a test password, all under a private HOME and XDG folders, so that
// the user's own keyring is never touched. Both processes are children of the test and end with close().
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { OutputLog, waitFor } from './harness.js';

const run = promisify(execFile);

export interface SecretService {
  /** The environment of a program that uses this service (its bus, and the private HOME and XDG folders). */
  env: NodeJS.ProcessEnv;
  /** The secret stored under these attributes, or null when there is none (secret-tool). */
  lookup(attributes: Record<string, string>): Promise<string | null>;
  close(): Promise<void>;
}

async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
  await exited;
  clearTimeout(timer);
}

/** Starts the bus and the keyring daemon under `home`, and waits until the daemon serves org.freedesktop.secrets. */
export async function startSecretService(home: string): Promise<SecretService> {
  const runtime = path.join(home, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const folders: NodeJS.ProcessEnv = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  const log = new OutputLog();
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], { env: { ...process.env, ...folders }, stdio: ['ignore', 'pipe', 'pipe'] });
  let daemon: ChildProcess | undefined;
  const close = async () => {
    if (daemon) await stop(daemon);
    await stop(bus);
  };
  try {
    let printed = '';
    bus.stdout!.on('data', (chunk: Buffer) => (printed += chunk.toString('utf8')));
    bus.stderr!.on('data', (chunk: Buffer) => (log.text += chunk.toString('utf8')));
    const address = await waitFor('the session bus address', () => {
      if (bus.exitCode !== null) throw new Error(`dbus-daemon ended (${bus.exitCode}): ${log.text}`);
      return printed.includes('\n') ? printed.split('\n')[0]!.trim() : undefined;
    });
    const env: NodeJS.ProcessEnv = { ...folders, DBUS_SESSION_BUS_ADDRESS: address };
    // --unlock reads the password from standard input and makes the login keyring with it (encrypted on
    // disk), which becomes the default collection.
    daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    log.attach(daemon);
    daemon.stdin!.end('kestrin-test-password');
    const busEnv = { ...process.env, ...env };
    await waitFor('the keyring daemon on the bus', async () => {
      if (daemon!.exitCode !== null) throw new Error(`gnome-keyring-daemon ended (${daemon!.exitCode}): ${log.text}`);
      // NameHasOwner never starts a service, so no daemon but ours is ever activated on this bus.
      const { stdout } = await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env: busEnv });
      return stdout.includes('boolean true') ? true : undefined;
    });
    return {
      env,
      async lookup(attributes) {
        try {
          const { stdout } = await run('secret-tool', ['lookup', ...Object.entries(attributes).flat()], { env: busEnv });
          return stdout;
        } catch (e) {
          if ((e as { code?: number }).code === 1) return null; // secret-tool's answer for "nothing stored"
          throw e;
        }
      },
      close,
    };
  } catch (e) {
    await close();
    throw e;
  }
}
