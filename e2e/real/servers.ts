// Fixtures of the real-server suite: the real Weaviate server with the sandbox's embedder as its
// transformers inference endpoint, each registered with the caller's Cleanup.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startInferenceEndpoint } from '../../sandbox/src/inference.js';
import { startWeaviate, startWeaviateCluster, type WeaviateCluster, type WeaviateServer } from '../../scripts/weaviate-server.js';
import type { Cleanup } from '../harness.js';

export type { WeaviateCluster, WeaviateServer };

/**
 * A real server (the newest release unless `version` names another) with a fresh data folder and an
 * inference endpoint of its own; anonymous unless `apiKeys` are given (with `accessControl`, the first key's user is root); with the backup-filesystem module when `backups`. Both are closed by `cleanup`, the server first.
 */
export async function startRealServer(
  cleanup: Cleanup,
  { backups = false, ...options }: { version?: string; apiKeys?: string[]; anonymousAccess?: boolean; accessControl?: boolean; backups?: boolean; settings?: Record<string, string> } = {},
): Promise<WeaviateServer> {
  const inference = cleanup.add(await startInferenceEndpoint());
  // With `backups`, the backup-filesystem module writes to a folder of this server's own, removed after it closes.
  const backupPath = backups ? mkdtempSync(path.join(os.tmpdir(), 'kestrin-backups-')) : undefined;
  if (backupPath) cleanup.add({ close: async () => rmSync(backupPath, { recursive: true, force: true }) });
  return cleanup.add(await startWeaviate({ ...options, inferenceUrl: inference.url, ...(backupPath ? { backupPath } : {}) }));
}

/** Sends a JSON request to `base` and fails unless it answers 2xx; gives the reply's JSON, or nothing for an empty reply. */
export async function sendJson(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const reply = await fetch(`${base}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path} answered ${reply.status}: ${text}`);
  return text === '' ? undefined : JSON.parse(text);
}

/** Deletes every collection (the real server has no reset). */
export async function dropAllCollections(url: string, headers: Record<string, string> = {}): Promise<void> {
  const reply = await fetch(`${url}/v1/schema`, { headers });
  if (!reply.ok) throw new Error(`GET /v1/schema answered ${reply.status}`);
  const { classes } = (await reply.json()) as { classes?: { class: string }[] };
  for (const { class: name } of classes ?? []) {
    const deleted = await fetch(`${url}/v1/schema/${encodeURIComponent(name)}`, { method: 'DELETE', headers });
    if (!deleted.ok) throw new Error(`DELETE /v1/schema/${name} answered ${deleted.status}`);
  }
}

/** A three-node cluster of the real server with an inference endpoint of its own; closed by `cleanup`, the nodes first. */
export async function startRealCluster(cleanup: Cleanup): Promise<WeaviateCluster> {
  const inference = cleanup.add(await startInferenceEndpoint());
  return cleanup.add(await startWeaviateCluster({ inferenceUrl: inference.url }));
}
