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
  /** The port of its gRPC API (which the official clients use). */
  grpcPort: number;
  /** The server's recent output, for failure messages. */
  log(): string;
  close(): Promise<void>;
}

/** One node of a cluster: a server that can be stopped and started again on its ports and data. */
export interface WeaviateNode extends WeaviateServer {
  name: string;
  /** Stops the node, keeping its data; `start` brings it back. With `crash`, it is killed without leaving the cluster. */
  stop(options?: { crash?: boolean }): Promise<void>;
  start(): Promise<void>;
}

export interface WeaviateCluster {
  /** The first node's address. */
  url: string;
  version: string;
  nodes: WeaviateNode[];
  close(): Promise<void>;
}

const READY_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 20_000;
const LOG_LINES = 200;

/** Whether a TCP port is free on loopback right now (0: any free port, whose number is given). */
function tryPort(port: number): Promise<number | null> {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address() as net.AddressInfo;
      server.close(() => resolve(bound));
    });
  });
}

/** A TCP port free on loopback right now, none of `taken`. */
async function freePort(taken: readonly number[]): Promise<number> {
  for (;;) {
    const port = await tryPort(0);
    if (port !== null && !taken.includes(port)) return port;
  }
}

/** Two consecutive free ports, none of `taken`: a node's Raft port and its internal RPC port (Raft + 1). */
async function freePortPair(taken: readonly number[]): Promise<number> {
  for (;;) {
    const port = await freePort(taken);
    if (port < 65535 && !taken.includes(port + 1) && (await tryPort(port + 1)) !== null) return port;
  }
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

/** The ports of one node. */
interface NodePorts {
  rest: number;
  grpc: number;
  gossip: number;
  data: number;
  /** Its internal RPC port is this + 1: how the server finds the RPC port of a node on the same host. */
  raft: number;
}

async function nodePorts(taken: number[], rest?: number): Promise<NodePorts> {
  const take = (port: number) => (taken.push(port), port);
  const ports = {
    rest: take(rest ?? (await freePort(taken))),
    grpc: take(await freePort(taken)),
    gossip: take(await freePort(taken)),
    data: take(await freePort(taken)),
    raft: take(await freePortPair(taken)),
  };
  take(ports.raft + 1);
  return ports;
}

/** What a node is told about itself and the cluster it belongs to. */
interface NodeSetup {
  name: string;
  ports: NodePorts;
  /** `name:raft-port` of every node, this one included. */
  raftJoin: string;
  /** The gossip address of the node the others join; none for the first. */
  clusterJoin?: string;
  bootstrapExpect: number;
  dataDir: string;
  /** The data folder is removed when the node closes. */
  removeData: boolean;
  /** Settings a cluster needs besides the common ones. */
  extraEnv?: Record<string, string>;
}

function nodeEnv(options: WeaviateOptions, node: NodeSetup): Record<string, string> {
  const keys = options.apiKeys ?? [];
  const { ports } = node;
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: process.env.HOME ?? node.dataDir,
    PERSISTENCE_DATA_PATH: node.dataDir,
    CLUSTER_HOSTNAME: node.name,
    CLUSTER_IN_LOCALHOST: 'true',
    CLUSTER_BIND_ADDR: '127.0.0.1',
    CLUSTER_ADVERTISE_ADDR: '127.0.0.1',
    CLUSTER_GOSSIP_BIND_PORT: String(ports.gossip),
    CLUSTER_DATA_BIND_PORT: String(ports.data),
    RAFT_PORT: String(ports.raft),
    RAFT_INTERNAL_RPC_PORT: String(ports.raft + 1),
    RAFT_JOIN: node.raftJoin,
    RAFT_BOOTSTRAP_EXPECT: String(node.bootstrapExpect),
    GRPC_PORT: String(ports.grpc),
    // No debug listener (it would take port 6060 on every interface) and no reports home.
    GO_PROFILING_DISABLE: 'true',
    DISABLE_TELEMETRY: 'true',
    DEFAULT_VECTORIZER_MODULE: 'none',
    ENABLE_MODULES: 'text2vec-transformers,text2vec-openai',
    TRANSFORMERS_INFERENCE_API: options.inferenceUrl,
    AUTHENTICATION_ANONYMOUS_ACCESS_ENABLED: String(keys.length === 0 || (options.anonymousAccess ?? false)),
    LOG_FORMAT: 'text',
    ...node.extraEnv,
  };
  if (node.clusterJoin) env.CLUSTER_JOIN = node.clusterJoin;
  if (keys.length > 0) {
    env.AUTHENTICATION_APIKEY_ENABLED = 'true';
    env.AUTHENTICATION_APIKEY_ALLOWED_KEYS = keys.join(',');
    env.AUTHENTICATION_APIKEY_USERS = keys.map((_, i) => `user-${i + 1}`).join(',');
  }
  return env;
}

/** Starts one node's process and waits until it is ready; a node can be stopped and started again. */
async function launchNode(options: WeaviateOptions, version: string, node: NodeSetup): Promise<WeaviateNode> {
  const binary = weaviateBinaryOf(version);
  const lines: string[] = [];
  const url = `http://127.0.0.1:${node.ports.rest}`;
  const log = () => lines.join('\n');
  let child: ChildProcess | null = null;
  let exited: Promise<void> = Promise.resolve();
  let spawnError: Error | undefined;

  const stop = async ({ crash = false }: { crash?: boolean } = {}) => {
    const current = child;
    if (!current) return;
    if (!spawnError && current.exitCode === null && current.signalCode === null) {
      current.kill(crash ? 'SIGKILL' : 'SIGTERM');
      const timer = setTimeout(() => current.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
    running.delete(current);
    child = null;
  };

  const start = async () => {
    if (child) return;
    spawnError = undefined;
    const started = spawn(binary, ['--host', '127.0.0.1', '--port', String(node.ports.rest), '--scheme', 'http'], {
      env: nodeEnv(options, node),
      cwd: node.dataDir,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child = started;
    running.set(started, node.removeData ? node.dataDir : '');
    const keep = (chunk: Buffer) => {
      lines.push(...chunk.toString('utf8').split('\n').filter(Boolean));
      if (lines.length > LOG_LINES) lines.splice(0, lines.length - LOG_LINES);
    };
    started.stdout!.on('data', keep);
    started.stderr!.on('data', keep);
    exited = new Promise<void>((resolve) => started.once('exit', () => resolve()));
    started.once('exit', () => running.delete(started));
    started.once('error', (e) => {
      spawnError = e;
      running.delete(started);
    });
    try {
      await waitReady(url, () => {
        if (spawnError) return `weaviate-server could not be started: ${spawnError.message}`;
        if (started.exitCode !== null || started.signalCode !== null) return `weaviate-server ended before it was ready (${started.exitCode ?? started.signalCode})`;
        return undefined;
      });
    } catch (e) {
      await stop();
      throw new Error(`${node.name}: ${e instanceof Error ? e.message : String(e)}\n--- weaviate-server output ---\n${log()}`);
    }
  };

  const close = async () => {
    await stop();
    if (node.removeData) rmSync(node.dataDir, { recursive: true, force: true });
  };

  try {
    await start();
  } catch (e) {
    if (node.removeData) rmSync(node.dataDir, { recursive: true, force: true });
    throw e;
  }
  return { name: node.name, url, version, port: node.ports.rest, grpcPort: node.ports.grpc, log, close, stop, start };
}

function requireBuilt(version: string): void {
  const binary = weaviateBinaryOf(version);
  if (!existsSync(binary)) {
    throw new Error(`the real Weaviate server ${version} is not built at ${binary}: run scripts/install-deps.sh --test`);
  }
}

/** A one-node server, set up as a cluster of one by the same rules as the nodes of a cluster. */
export async function startWeaviate(options: WeaviateOptions): Promise<WeaviateServer> {
  const version = options.version ?? weaviateVersion;
  requireBuilt(version);
  const ports = await nodePorts([], options.port || undefined);
  const keepData = options.dataDir !== undefined;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), 'kestrin-weaviate-'));
  if (keepData) mkdirSync(dataDir, { recursive: true });
  const node = await launchNode(options, version, {
    name: 'node1',
    ports,
    raftJoin: `node1:${ports.raft}`,
    bootstrapExpect: 1,
    dataDir,
    removeData: !keepData,
  });
  await settled(node.url, 1, options.apiKeys?.[0]).catch(async (e) => {
    await node.close();
    throw e;
  });
  return { url: node.url, version, port: node.port, grpcPort: node.grpcPort, log: node.log, close: node.close };
}

/**
 * A cluster of `nodes` servers (default three) on loopback ports, each with its own data folder (removed on
 * close), joined over gossip to the first and over Raft to all, with replica movement and asynchronous
 * vector indexing on. `dataDir`, when given, holds the nodes' folders and is kept.
 */
export async function startWeaviateCluster(options: WeaviateOptions & { nodes?: number }): Promise<WeaviateCluster> {
  const version = options.version ?? weaviateVersion;
  requireBuilt(version);
  const count = options.nodes ?? 3;
  const taken: number[] = [];
  const ports: NodePorts[] = [];
  for (let i = 0; i < count; i++) ports.push(await nodePorts(taken, i === 0 ? options.port || undefined : undefined));
  const names = ports.map((_, i) => `node${i + 1}`);
  const raftJoin = names.map((name, i) => `${name}:${ports[i]!.raft}`).join(',');
  const keepData = options.dataDir !== undefined;
  const root = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), 'kestrin-weaviate-cluster-'));
  const setups: NodeSetup[] = names.map((name, i) => {
    const dataDir = path.join(root, name);
    mkdirSync(dataDir, { recursive: true });
    return {
      name,
      ports: ports[i]!,
      raftJoin,
      ...(i === 0 ? {} : { clusterJoin: `127.0.0.1:${ports[0]!.gossip}` }),
      bootstrapExpect: count,
      dataDir,
      removeData: false,
      extraEnv: { REPLICA_MOVEMENT_ENABLED: 'true', ASYNC_INDEXING: 'true' },
    };
  });
  const removeRoot = () => {
    if (!keepData) rmSync(root, { recursive: true, force: true });
  };
  // The nodes wait for each other to bootstrap Raft: they start together and are ready together.
  const started = await Promise.allSettled(setups.map((setup) => launchNode(options, version, setup)));
  const nodes = started.flatMap((r) => (r.status === 'fulfilled' ? [r.value] : []));
  const failed = started.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  const close = async () => {
    await Promise.all(nodes.map((node) => node.close()));
    removeRoot();
  };
  if (failed) {
    await close();
    throw failed.reason;
  }
  await settled(nodes[0]!.url, count, options.apiKeys?.[0]).catch(async (e) => {
    await close();
    throw e;
  });
  return { url: nodes[0]!.url, version, nodes, close };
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

/**
 * Waits until a started server serves: a node is ready once its own Raft log is applied, but schema reads
 * go to the leader, which a cluster restarted on its kept data may not have elected yet (the read answers
 * 500 "leader not found" meanwhile), and the other nodes may not yet have gossiped their health.
 */
async function settled(url: string, nodes: number, apiKey?: string): Promise<void> {
  const deadline = Date.now() + READY_TIMEOUT_MS;
  // A server with API keys answers its schema and nodes only to a request that carries one.
  const headers: Record<string, string> = apiKey ? { Authorization: `Bearer ${apiKey}` } : {};
  let last = '';
  while (Date.now() < deadline) {
    try {
      const schema = await fetch(`${url}/v1/schema`, { headers, signal: AbortSignal.timeout(5000) });
      last = `GET /v1/schema answered ${schema.status}: ${await schema.text()}`;
      if (schema.ok) {
        const reply = await fetch(`${url}/v1/nodes`, { headers, signal: AbortSignal.timeout(5000) });
        const listed = reply.ok ? ((await reply.json()) as { nodes?: { status?: string }[] }).nodes ?? [] : [];
        last = `GET /v1/nodes answered ${reply.status} with ${listed.map((n) => n.status).join(', ') || 'no nodes'}`;
        if (listed.length === nodes && listed.every((n) => n.status === 'HEALTHY')) return;
      }
    } catch (e) {
      last = e instanceof Error ? e.message : String(e);
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`weaviate-server at ${url} did not settle within ${READY_TIMEOUT_MS / 1000} s (last: ${last})`);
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
