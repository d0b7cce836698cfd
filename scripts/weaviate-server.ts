// Starts a real Weaviate server release (built by scripts/install-deps.sh, see
// scripts/weaviate-server.sh) on free loopback ports, with a fresh data folder or a given one,
// and stops it again: used by the real-server tests and by `make run`.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { DemoCollection } from '../sandbox/src/demo.js';

const scriptsDir = path.dirname(fileURLToPath(import.meta.url));

/** The pinned releases (scripts/weaviate.version), newest first, e.g. ["v1.39.3", "v1.38.17"]. */
export const weaviateVersions: string[] = readFileSync(path.join(scriptsDir, 'weaviate.version'), 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter(Boolean);

/** The newest release: the one `make run` starts and the browser flows run against. */
export const weaviateVersion = weaviateVersions[0]!;

/** Where scripts/weaviate-server.sh builds a release. */
export function weaviateBinaryOf(version: string): string {
  return path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'kestrin', `weaviate-${version}`, 'weaviate-server');
}

export const weaviateBinary = weaviateBinaryOf(weaviateVersion);

export function weaviateBuilt(version = weaviateVersion): boolean {
  return existsSync(weaviateBinaryOf(version));
}

export interface WeaviateOptions {
  /** The release (default: the newest). */
  version?: string;
  /** A data folder kept after close; by default a fresh one, removed on close. */
  dataDir?: string;
  /** REST port; 0 (default) picks a free one. */
  port?: number;
  /** A non-empty list turns API-key authentication on. */
  apiKeys?: string[];
  /** With keys set: whether requests without credentials are still served (default false). */
  anonymousAccess?: boolean;
  /** Base address of the transformers inference endpoint text2vec-transformers calls. */
  inferenceUrl: string;
}

export interface WeaviateServer {
  url: string;
  version: string;
  port: number;
  /** gRPC port (clients that batch over gRPC). */
  grpcPort: number;
  /** The server's recent output, for failure messages. */
  log(): string;
  close(): Promise<void>;
}

const READY_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 20_000;
const LOG_LINES = 200;

/** A TCP port free on loopback right now. */
function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

/** Servers not yet stopped, with the data folders to remove ('' for a kept one). */
const running = new Map<ChildProcess, string>();
// A test process that ends without closing its servers still takes them and their data with it.
process.once('exit', () => {
  for (const [child, dataDir] of running) {
    child.kill('SIGKILL');
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  }
});

export async function startWeaviate(options: WeaviateOptions): Promise<WeaviateServer> {
  const version = options.version ?? weaviateVersion;
  const binary = weaviateBinaryOf(version);
  if (!existsSync(binary)) {
    throw new Error(`the real Weaviate server ${version} is not built at ${binary}: run scripts/install-deps.sh --test`);
  }
  const ports: number[] = [];
  // Six distinct ports: REST, gRPC, gossip, cluster data, raft, raft RPC.
  while (ports.length < 6) {
    const port = ports.length === 0 && options.port ? options.port : await freePort();
    if (!ports.includes(port)) ports.push(port);
  }
  const [rest, grpc, gossip, data, raft, raftRpc] = ports as [number, number, number, number, number, number];
  const keepData = options.dataDir !== undefined;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), 'kestrin-weaviate-'));
  if (keepData) mkdirSync(dataDir, { recursive: true });
  const keys = options.apiKeys ?? [];
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: process.env.HOME ?? dataDir,
    PERSISTENCE_DATA_PATH: dataDir,
    CLUSTER_HOSTNAME: 'node1',
    CLUSTER_BIND_ADDR: '127.0.0.1',
    CLUSTER_ADVERTISE_ADDR: '127.0.0.1',
    CLUSTER_GOSSIP_BIND_PORT: String(gossip),
    CLUSTER_DATA_BIND_PORT: String(data),
    RAFT_PORT: String(raft),
    RAFT_INTERNAL_RPC_PORT: String(raftRpc),
    RAFT_JOIN: `node1:${raftRpc}`,
    RAFT_BOOTSTRAP_EXPECT: '1',
    GRPC_PORT: String(grpc),
    // No debug listener (it would take port 6060 on every interface) and no reports home.
    GO_PROFILING_DISABLE: 'true',
    DISABLE_TELEMETRY: 'true',
    DEFAULT_VECTORIZER_MODULE: 'none',
    ENABLE_MODULES: 'text2vec-transformers,text2vec-openai',
    TRANSFORMERS_INFERENCE_API: options.inferenceUrl,
    AUTHENTICATION_ANONYMOUS_ACCESS_ENABLED: String(keys.length === 0 || (options.anonymousAccess ?? false)),
    LOG_FORMAT: 'text',
  };
  if (keys.length > 0) {
    env.AUTHENTICATION_APIKEY_ENABLED = 'true';
    env.AUTHENTICATION_APIKEY_ALLOWED_KEYS = keys.join(',');
    env.AUTHENTICATION_APIKEY_USERS = keys.map((_, i) => `user-${i + 1}`).join(',');
  }

  const child = spawn(binary, ['--host', '127.0.0.1', '--port', String(rest), '--scheme', 'http'], {
    env,
    cwd: dataDir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  running.set(child, keepData ? '' : dataDir);
  const lines: string[] = [];
  const keep = (chunk: Buffer) => {
    lines.push(...chunk.toString('utf8').split('\n').filter(Boolean));
    if (lines.length > LOG_LINES) lines.splice(0, lines.length - LOG_LINES);
  };
  child.stdout!.on('data', keep);
  child.stderr!.on('data', keep);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.once('exit', () => running.delete(child));
  let spawnError: Error | undefined;
  child.once('error', (e) => {
    spawnError = e;
    running.delete(child);
  });

  const url = `http://127.0.0.1:${rest}`;
  const log = () => lines.join('\n');
  const close = async () => {
    if (!spawnError && child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
    if (!keepData) rmSync(dataDir, { recursive: true, force: true });
  };

  try {
    await waitReady(url, () => {
      if (spawnError) return `weaviate-server could not be started: ${spawnError.message}`;
      if (child.exitCode !== null || child.signalCode !== null) return `weaviate-server ended before it was ready (${child.exitCode ?? child.signalCode})`;
      return undefined;
    });
  } catch (e) {
    await close();
    throw new Error(`${e instanceof Error ? e.message : String(e)}\n--- weaviate-server output ---\n${log()}`);
  }
  return { url, version, port: rest, grpcPort: grpc, log, close };
}

/** Polls the readiness path until it answers 200; `failure` tells why waiting is pointless. */
async function waitReady(url: string, failure: () => string | undefined): Promise<void> {
  const deadline = Date.now() + READY_TIMEOUT_MS;
  while (Date.now() < deadline) {
    const failed = failure();
    if (failed) throw new Error(failed);
    try {
      const reply = await fetch(`${url}/v1/.well-known/ready`, { signal: AbortSignal.timeout(2000) });
      if (reply.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`weaviate-server was not ready at ${url} within ${READY_TIMEOUT_MS / 1000} s`);
}

/** Sends one JSON request to a server and fails unless it answers 200; gives the reply's JSON (or nothing). */
async function sendJson(url: string, method: string, body: unknown): Promise<unknown> {
  const reply = await fetch(url, { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const text = await reply.text();
  if (reply.status !== 200) throw new Error(`${method} ${url} answered ${reply.status} ${reply.statusText}: ${text}`);
  return text === '' ? undefined : JSON.parse(text);
}

/**
 * Loads one demo collection into a server through its REST API. The objects carry the sandbox embedder's
 * vectors, so no vectorizer module is asked. Tenants are created active and take their demo status once filled.
 */
export async function loadDemoCollection(url: string, { definition, objects, tenants }: DemoCollection): Promise<void> {
  const className = String(definition.class);
  await sendJson(`${url}/v1/schema`, 'POST', definition);
  if (tenants) await sendJson(`${url}/v1/schema/${className}/tenants`, 'POST', tenants.map(({ name }) => ({ name })));
  const batch = objects.map(({ class: name, id, properties, vector, vectors, tenant }) => ({ class: name, id, properties, vector, vectors, tenant }));
  const results = (await sendJson(`${url}/v1/batch/objects`, 'POST', { objects: batch })) as { result?: { errors?: unknown } }[];
  const failed = results.filter((r) => r.result?.errors);
  if (failed.length > 0) throw new Error(`loading ${className} failed: ${JSON.stringify(failed[0]!.result!.errors)}`);
  if (tenants) await sendJson(`${url}/v1/schema/${className}/tenants`, 'PUT', tenants);
}
