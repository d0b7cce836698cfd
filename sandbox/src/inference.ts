// The sandbox's text embedder served as a transformers inference endpoint, the remote
// service a real server's text2vec-transformers module calls (TRANSFORMERS_INFERENCE_API):
// POST /vectors {"text": ...} -> {"text", "vector", "dims"}, GET /meta, GET /.well-known/ready.
// A real server vectorizing through it gives the same vectors as the sandbox itself.

import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { EMBEDDING_DIMENSIONS, embedText } from './embedder.js';

export interface InferenceEndpoint {
  url: string;
  close(): Promise<void>;
}

const MAX_BODY_BYTES = 16 * 1024 * 1024;

function reply(res: http.ServerResponse, status: number, body?: unknown): void {
  const text = body === undefined ? '' : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

async function readJson(req: http.IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new Error(`request body over ${MAX_BODY_BYTES} bytes`);
    chunks.push(chunk);
  }
  return JSON.parse(Buffer.concat(chunks).toString('utf8'));
}

async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
  const path = new URL(req.url ?? '/', 'http://inference').pathname;
  if (req.method === 'GET' && (path === '/.well-known/ready' || path === '/.well-known/live')) return reply(res, 204);
  if (req.method === 'GET' && path === '/meta') {
    return reply(res, 200, { model: { name: 'kestrin-sandbox-embedder', dims: EMBEDDING_DIMENSIONS } });
  }
  if (req.method === 'POST' && path === '/vectors') {
    let text: unknown;
    try {
      text = ((await readJson(req)) as { text?: unknown } | null)?.text;
    } catch (e) {
      return reply(res, 400, { error: e instanceof Error ? e.message : String(e) });
    }
    if (typeof text !== 'string') return reply(res, 422, { error: 'text must be a string' });
    return reply(res, 200, { text, vector: embedText(text), dims: EMBEDDING_DIMENSIONS });
  }
  reply(res, 404, { error: `no route ${req.method} ${path}` });
}

/** Starts the endpoint on 127.0.0.1 (port 0 picks a free one). */
export async function startInferenceEndpoint(port = 0): Promise<InferenceEndpoint> {
  const server = http.createServer((req, res) => {
    handle(req, res).catch((e: unknown) => {
      if (!res.headersSent) reply(res, 500, { error: String(e) });
      else res.destroy();
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve());
  });
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
