// Fixtures of the real-server suite: the real Weaviate server with the sandbox's embedder as its
// transformers inference endpoint, each registered with the caller's Cleanup.
import { startInferenceEndpoint, type InferenceEndpoint } from '../../sandbox/src/inference.js';
import { startWeaviate, type WeaviateServer } from '../../scripts/weaviate-server.js';
import type { Cleanup } from '../harness.js';

export type { WeaviateServer };

let shared: InferenceEndpoint | undefined;

/** A real server with a fresh data folder; anonymous unless `apiKeys` are given. */
export async function startRealServer(cleanup: Cleanup, options: { apiKeys?: string[]; anonymousAccess?: boolean } = {}): Promise<WeaviateServer> {
  if (!shared) {
    const endpoint = cleanup.add(await startInferenceEndpoint());
    shared = endpoint;
    cleanup.add({ close: async () => void (shared = undefined) });
  }
  return cleanup.add(await startWeaviate({ ...options, inferenceUrl: shared.url }));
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
