// The sandbox server: a Weaviate-compatible HTTP(S) server over an in-memory database,
// with test hooks under a path prefix that no database path uses.

import http from 'node:http';
import https from 'node:https';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadDemoData } from './demo.js';
import { Hooks, HOOK_PREFIX } from './hooks.js';
import { Database } from './model.js';
import { empty, frameworkError, type Reply } from './reply.js';
import { matchRoute, type ServerConfig } from './rest.js';

export interface SandboxOptions {
  /** 0 picks a free port. */
  port?: number;
  host?: string;
  demo?: boolean;
  /** A non-empty list turns API-key authentication on. */
  apiKeys?: string[];
  /** With keys set: whether requests without credentials are still served. */
  anonymousAccess?: boolean;
  autoSchema?: boolean;
  tls?: { cert: string; key: string };
  maxBodyBytes?: number;
  fixturesDir?: string;
  openaiApiKey?: string;
}

export interface Sandbox {
  url: string;
  port: number;
  db: Database;
  close(): Promise<void>;
}

export const DEFAULT_PORT = 8083;
export const DEFAULT_MAX_BODY_BYTES = 32 * 1024 * 1024;
export const DEFAULT_FIXTURES_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');
const ENABLED_MODULES = ['text2vec-openai', 'text2vec-transformers'];

const CORS_ALLOW_HEADERS =
  'Content-Type, Authorization, Batch, X-Openai-Api-Key, X-Openai-Organization, X-Openai-Baseurl, X-Anyscale-Baseurl, ' +
  'X-Anyscale-Api-Key, X-Cohere-Api-Key, X-Cohere-Baseurl, X-Huggingface-Api-Key, X-Azure-Api-Key, X-Azure-Deployment-Id, ' +
  'X-Azure-Resource-Name, X-Azure-Concurrency, X-Azure-Block-Size, X-Google-Api-Key, X-Google-Vertex-Api-Key, ' +
  'X-Google-Studio-Api-Key, X-Goog-Api-Key, X-Goog-Vertex-Api-Key, X-Goog-Studio-Api-Key, X-Palm-Api-Key, X-Jinaai-Api-Key, ' +
  'X-Aws-Access-Key, X-Aws-Secret-Key, X-Voyageai-Baseurl, X-Voyageai-Api-Key, X-Mistral-Baseurl, X-Mistral-Api-Key, ' +
  'X-Anthropic-Baseurl, X-Anthropic-Api-Key, X-Databricks-Endpoint, X-Databricks-Token, X-Databricks-User-Agent, ' +
  'X-Friendli-Token, X-Friendli-Baseurl, X-Weaviate-Api-Key, X-Weaviate-Cluster-Url, X-Weaviate-Client, X-Nvidia-Api-Key, ' +
  'X-Nvidia-Baseurl, X-ContextualAI-Baseurl, X-ContextualAI-Api-Key, X-Digitalocean-Baseurl, X-Digitalocean-Api-Key, ' +
  'X-Meta-Baseurl, X-Meta-Api-Key, X-Deepseek-Baseurl, X-Deepseek-Api-Key, X-Twelvelabs-Baseurl, X-Twelvelabs-Api-Key';

/** Go's reason phrases where they differ from Node's. */
const GO_REASONS: Record<number, string> = { 413: 'Request Entity Too Large' };

/** Paths outside the CORS middleware. */
const NO_CORS = new Set(['/', '/v1/.well-known/live', '/v1/.well-known/ready']);

export function send(res: http.ServerResponse, reply: Reply): void {
  const headers: Record<string, string | number> = { ...reply.headers };
  if (reply.contentType) headers['Content-Type'] = reply.contentType;
  const body = reply.body ?? '';
  headers['Content-Length'] = Buffer.byteLength(body);
  res.writeHead(reply.status, reply.status in GO_REASONS ? GO_REASONS[reply.status] : undefined, headers);
  res.end(body);
}

function corsHeaders(method: string): Record<string, string> {
  const h: Record<string, string> = {
    'Access-Control-Allow-Headers': CORS_ALLOW_HEADERS,
    'Access-Control-Allow-Methods': '*',
    'Access-Control-Allow-Origin': '*',
  };
  if (method !== 'OPTIONS') h.Vary = 'Origin';
  return h;
}

/** API-key authentication as the server does it: only `Authorization: Bearer <key>` (or ?access_token=) counts. */
function authenticate(req: http.IncomingMessage, query: URLSearchParams, config: ServerConfig): Reply | undefined {
  if (config.apiKeys.length === 0) return undefined;
  const auth = req.headers.authorization;
  const token = auth?.startsWith('Bearer ') ? auth.slice(7) : (query.get('access_token') ?? undefined);
  if (token === undefined) {
    if (config.anonymousAccess) return undefined;
    // The server's own middleware writes this with odd spacing and no Content-Type; Go then sniffs text/plain.
    return {
      status: 401,
      contentType: 'text/plain; charset=utf-8',
      body: '{"code":401,"message": "anonymous access not enabled. Please authenticate through one of the available methods: [API-keys]" }',
    };
  }
  return config.apiKeys.includes(token) ? undefined : frameworkError(401, 'unauthorized: invalid api key');
}

/** Reads the body up to the limit; `undefined` means the limit was exceeded. */
function readBody(req: http.IncomingMessage, limit: number): Promise<Buffer | undefined> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let over = false;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) over = true;
      else chunks.push(chunk);
    });
    req.on('end', () => resolve(over ? undefined : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export async function startSandbox(options: SandboxOptions = {}): Promise<Sandbox> {
  const db = new Database();
  const config: ServerConfig = {
    apiKeys: options.apiKeys ?? [],
    anonymousAccess: options.anonymousAccess ?? false,
    autoSchema: options.autoSchema ?? true,
    modules: ENABLED_MODULES,
    openaiApiKey: options.openaiApiKey,
  };
  const demo = options.demo ?? false;
  if (demo) loadDemoData(db);
  const maxBody = options.maxBodyBytes ?? DEFAULT_MAX_BODY_BYTES;
  const hooks = new Hooks({
    db,
    config,
    fixturesDir: options.fixturesDir ?? DEFAULT_FIXTURES_DIR,
    reset: (withDemo) => {
      db.clear();
      if (withDemo ?? demo) loadDemoData(db);
    },
  });

  const handle = async (req: http.IncomingMessage, res: http.ServerResponse): Promise<void> => {
    const method = req.method ?? 'GET';
    const url = new URL(req.url ?? '/', 'http://sandbox');
    const body = await readBody(req, maxBody);
    const bodyText = body?.toString('utf8') ?? '';
    const isControl = url.pathname.startsWith(HOOK_PREFIX) && !hooks.isFixturePath(url.pathname);
    if (!isControl) hooks.record(req, url, body === undefined ? `<body over ${maxBody} bytes>` : bodyText);

    if (url.pathname.startsWith(HOOK_PREFIX)) return send(res, hooks.handle(method, url, req.headers, body));

    const fault = hooks.takeFault(method, url.pathname);
    if (fault) {
      if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
      if (fault.hang) return;
      if (fault.drop) {
        req.socket.destroy();
        return;
      }
      if (fault.status) {
        const headers = fault.cors === false ? {} : corsHeaders(method);
        res.writeHead(fault.status, fault.reason, { ...headers, ...(fault.contentType ? { 'Content-Type': fault.contentType } : {}) });
        res.end(fault.body ?? '');
        return;
      }
    }

    const cors = NO_CORS.has(url.pathname) ? {} : corsHeaders(method);
    const reply = await answer(method, url, req, bodyText, body === undefined);
    send(res, { ...reply, headers: { ...cors, ...reply.headers } });
  };

  const answer = async (method: string, url: URL, req: http.IncomingMessage, bodyText: string, tooLarge: boolean): Promise<Reply> => {
    if (method === 'OPTIONS' && !NO_CORS.has(url.pathname)) return empty(200);
    if (url.pathname === '/') return { status: 301, headers: { Location: '/v1' } };
    if (tooLarge) return frameworkError(413, `request body is larger than ${maxBody} bytes`);
    const match = matchRoute(url.pathname);
    if (!match) return frameworkError(404, `path ${url.pathname} was not found`);
    const handler = match.route.methods[method];
    if (!handler) {
      const allowed = Object.keys(match.route.methods).sort();
      const reply = frameworkError(405, `method ${method} is not allowed, but [${allowed.join(',')}] are`);
      return { ...reply, headers: { Allow: allowed.join(',') } };
    }
    if (!match.route.open) {
      const denied = authenticate(req, url.searchParams, config);
      if (denied) return denied;
    }
    return handler({ method, path: url.pathname, params: match.params, query: url.searchParams, headers: req.headers, body: bodyText, db, config });
  };

  const listener = (req: http.IncomingMessage, res: http.ServerResponse) => {
    handle(req, res).catch((e: unknown) => {
      // A fault of the sandbox itself: answer as the server does for internal errors, and keep serving.
      if (!res.headersSent) send(res, { status: 500, contentType: 'application/json', body: JSON.stringify({ error: [{ message: String(e) }] }) + '\n' });
      else res.destroy();
    });
  };
  const server = options.tls ? https.createServer({ cert: options.tls.cert, key: options.tls.key }, listener) : http.createServer(listener);
  const host = options.host ?? '127.0.0.1';
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? DEFAULT_PORT, host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  const shownHost = host.includes(':') ? `[${host}]` : host;
  return {
    url: `${options.tls ? 'https' : 'http'}://${shownHost}:${port}`,
    port,
    db,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
