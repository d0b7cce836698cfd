// The database `make run` starts (scripts/run.ts): the real Weaviate server on data kept in the user's
// data folder, with the demo collections loaded into an empty database, or the sandbox with its demo data,
// which is also what runs when the real server is not built, or a three-node cluster of the real server.
import os from 'node:os';
import path from 'node:path';
import { demoCollections } from '../sandbox/src/demo.js';
import { startInferenceEndpoint } from '../sandbox/src/inference.js';
import { startSandbox } from '../sandbox/src/server.js';
import { loadDemoCollection, startWeaviate, startWeaviateCluster, weaviateBinaryOf, weaviateBuilt, weaviateVersion } from './weaviate-server.js';

export interface RunDatabase {
  url: string;
  /** What runs: the real server, a cluster of three, or the sandbox. */
  kind: 'weaviate' | 'cluster' | 'sandbox';
  close(): Promise<void>;
}

export interface RunDatabaseOptions {
  /** 'weaviate' (the real server, the default), 'cluster' (three nodes of it) or 'sandbox'. */
  kind?: string;
  host: string;
  port: number;
  /** The real server's data folder (default: realDataDir()). */
  dataDir?: string;
  /** The real server release (default: the newest). */
  version?: string;
  log: (message: string) => void;
}

/** The real server's data folder: a user's edits of the demo collections survive a restart. */
export function realDataDir(): string {
  return path.join(process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share'), 'kestrin', 'weaviate');
}

/** Whether a server holds no collection. */
async function isEmpty(url: string): Promise<boolean> {
  const reply = await fetch(`${url}/v1/schema`);
  if (!reply.ok) throw new Error(`GET ${url}/v1/schema answered ${reply.status}`);
  const { classes } = (await reply.json()) as { classes?: unknown[] };
  return (classes ?? []).length === 0;
}

/** The real server (or a cluster of three) on its kept data, with the sandbox's embedder as its inference endpoint. */
async function startRealDatabase(options: RunDatabaseOptions, version: string, cluster: boolean): Promise<RunDatabase> {
  const inference = await startInferenceEndpoint();
  let server: { close(): Promise<void> } | undefined;
  const close = async () => {
    await server?.close();
    await inference.close();
  };
  try {
    // A cluster keeps its nodes' data apart from the single server's.
    const dataDir = options.dataDir ?? (cluster ? `${realDataDir()}-cluster` : realDataDir());
    const what = cluster ? `a three-node cluster of the real Weaviate server ${version}` : `the real Weaviate server ${version}`;
    options.log(`starting ${what} (data in ${dataDir})`);
    const settings = { version, port: options.port, inferenceUrl: inference.url, dataDir };
    const weaviate = cluster ? await startWeaviateCluster(settings) : await startWeaviate(settings);
    server = weaviate;
    const empty = await isEmpty(weaviate.url);
    if (empty) for (const collection of demoCollections()) await loadDemoCollection(weaviate.url, collection);
    options.log(`${what} at ${weaviate.url}${empty ? ' (demo data loaded)' : ''}`);
    return { url: weaviate.url, kind: cluster ? 'cluster' : 'weaviate', close };
  } catch (e) {
    await close();
    throw e;
  }
}

/** Starts the database; the sandbox when asked for, or when the real server is not built. */
export async function startRunDatabase(options: RunDatabaseOptions): Promise<RunDatabase> {
  const kind = options.kind || 'weaviate';
  if (kind !== 'sandbox' && kind !== 'weaviate' && kind !== 'cluster') throw new Error(`KESTRIN_DB is '${kind}'; use 'weaviate' (the default), 'cluster' or 'sandbox'`);
  const version = options.version ?? weaviateVersion;
  if (kind !== 'sandbox') {
    if (weaviateBuilt(version)) return startRealDatabase(options, version, kind === 'cluster');
    options.log(`the real Weaviate server ${version} could not be built (none at ${weaviateBinaryOf(version)}): starting the sandbox instead`);
  }
  const sandbox = await startSandbox({ host: options.host, port: options.port, demo: true });
  options.log(`sandbox database (demo data) at ${sandbox.url}`);
  return { url: sandbox.url, kind: 'sandbox', close: () => sandbox.close() };
}
