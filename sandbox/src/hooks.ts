// Test hooks: the request log, reset, runtime settings, fault injection and fixture files.

import fs from 'node:fs';
import type http from 'node:http';
import path from 'node:path';
import type { Database } from './model.js';
import type { Reply } from './reply.js';
import { empty, json } from './reply.js';
import type { ServerConfig } from './rest.js';

export const HOOK_PREFIX = '/__sandbox/';
const FIXTURE_PREFIX = `${HOOK_PREFIX}fixtures/`;
const FIXTURE_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/;
const LOG_LIMIT = 10000;

export interface LoggedRequest {
  seq: number;
  method: string;
  path: string;
  /** The raw query string without "?". */
  query: string;
  /** Header names in lower case; repeated headers joined as Node joins them. */
  headers: Record<string, string>;
  /** Header names as the client wrote them, in order. */
  rawHeaders: [string, string][];
  body: string;
}

/** A fault for the next `count` requests matching `method` and `path` ("*" at the end = prefix). */
export interface Fault {
  method?: string;
  path?: string;
  count: number;
  status?: number;
  reason?: string;
  body?: string;
  contentType?: string;
  delayMs?: number;
  /** Close the connection without a reply. */
  drop?: boolean;
  /** Never answer: the request stays open until the client gives up or the sandbox closes. */
  hang?: boolean;
  /** Whether a faulty reply carries the CORS headers (default true, so browsers can read it). */
  cors?: boolean;
}

interface Fixture {
  body: Buffer;
  contentType: string;
}

const TYPES: Record<string, string> = { '.csv': 'text/csv', '.json': 'application/json', '.txt': 'text/plain' };

export class Hooks {
  private log: LoggedRequest[] = [];
  private seq = 0;
  private faults: Fault[] = [];
  private uploads = new Map<string, Fixture>();

  constructor(
    private readonly ctx: {
      db: Database;
      config: ServerConfig;
      fixturesDir: string;
      reset: (demo: boolean | undefined) => void;
    },
  ) {}

  isFixturePath(p: string): boolean {
    return p.startsWith(FIXTURE_PREFIX);
  }

  record(req: http.IncomingMessage, url: URL, body: string): void {
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
    const rawHeaders: [string, string][] = [];
    for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) rawHeaders.push([req.rawHeaders[i]!, req.rawHeaders[i + 1]!]);
    this.log.push({ seq: ++this.seq, method: req.method ?? '', path: url.pathname, query: url.search.slice(1), headers, rawHeaders, body });
    if (this.log.length > LOG_LIMIT) this.log.shift();
  }

  /** Takes one use of the first fault that matches. A fault without a method never matches a preflight. */
  takeFault(method: string, p: string): Fault | undefined {
    const fault = this.faults.find(
      (f) =>
        f.count > 0 &&
        (f.method ? f.method.toUpperCase() === method : method !== 'OPTIONS') &&
        (f.path === undefined || (f.path.endsWith('*') ? p.startsWith(f.path.slice(0, -1)) : p === f.path)),
    );
    if (!fault) return undefined;
    fault.count--;
    this.faults = this.faults.filter((f) => f.count > 0);
    return fault;
  }

  handle(method: string, url: URL, headers: http.IncomingHttpHeaders, body: Buffer | undefined): Reply {
    const route = url.pathname.slice(HOOK_PREFIX.length);
    const bodyJson = (): Record<string, unknown> => {
      if (!body || body.length === 0) return {};
      const parsed: unknown = JSON.parse(body.toString('utf8'));
      if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('expected a JSON object');
      return parsed as Record<string, unknown>;
    };
    try {
      if (route === 'requests' && method === 'GET') {
        const since = Number(url.searchParams.get('since') ?? 0);
        return json(200, this.log.filter((r) => r.seq > since));
      }
      if (route === 'requests' && method === 'DELETE') {
        this.log = [];
        return empty(204);
      }
      if (route === 'reset' && method === 'POST') {
        const demo = bodyJson().demo;
        this.ctx.reset(typeof demo === 'boolean' ? demo : undefined);
        this.log = [];
        this.faults = [];
        this.uploads.clear();
        return empty(204);
      }
      if (route === 'config' && method === 'POST') {
        const given = bodyJson();
        const c = this.ctx.config;
        if (Array.isArray(given.apiKeys)) c.apiKeys = given.apiKeys.map(String);
        if (typeof given.anonymousAccess === 'boolean') c.anonymousAccess = given.anonymousAccess;
        if (typeof given.autoSchema === 'boolean') c.autoSchema = given.autoSchema;
        if (typeof given.openaiApiKey === 'string' || given.openaiApiKey === null) c.openaiApiKey = given.openaiApiKey ?? undefined;
        return json(200, { apiKeys: c.apiKeys, anonymousAccess: c.anonymousAccess, autoSchema: c.autoSchema });
      }
      if (route === 'faults' && method === 'POST') {
        const f = bodyJson() as unknown as Fault;
        this.faults.push({ ...f, count: typeof f.count === 'number' ? f.count : 1 });
        return empty(204);
      }
      if (route === 'faults' && method === 'DELETE') {
        this.faults = [];
        return empty(204);
      }
      if (this.isFixturePath(url.pathname)) return this.fixture(method, url, headers, body);
    } catch (e) {
      return json(400, { error: String(e instanceof Error ? e.message : e) });
    }
    return json(404, { error: `no test hook ${method} ${url.pathname}` });
  }

  /**
   * GET serves an uploaded fixture or a file of the fixtures folder; `?type=` overrides its
   * content type and `?cors=0` leaves out the CORS header. PUT uploads one under a name.
   */
  private fixture(method: string, url: URL, headers: http.IncomingHttpHeaders, body: Buffer | undefined): Reply {
    const name = decodeURIComponent(url.pathname.slice(FIXTURE_PREFIX.length));
    if (!FIXTURE_NAME.test(name)) return json(400, { error: 'fixture names are letters, digits, ".", "_" and "-"' });
    const cors: Record<string, string> = url.searchParams.get('cors') === '0' ? {} : { 'Access-Control-Allow-Origin': '*' };
    if (method === 'OPTIONS') return { status: 204, headers: { ...cors, 'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': '*' } };
    if (method === 'PUT') {
      this.uploads.set(name, { body: body ?? Buffer.alloc(0), contentType: String(headers['content-type'] ?? 'application/octet-stream') });
      return empty(204);
    }
    if (method !== 'GET' && method !== 'HEAD') return json(405, { error: 'fixtures answer GET and PUT' });
    let fixture = this.uploads.get(name);
    if (!fixture) {
      const file = path.join(this.ctx.fixturesDir, name);
      if (!fs.existsSync(file)) return { status: 404, headers: cors, contentType: 'text/plain; charset=utf-8', body: `no fixture ${name}\n` };
      fixture = { body: fs.readFileSync(file), contentType: TYPES[path.extname(name)] ?? 'application/octet-stream' };
    }
    return {
      status: 200,
      headers: cors,
      contentType: url.searchParams.get('type') ?? fixture.contentType,
      body: method === 'HEAD' ? '' : fixture.body,
    };
  }
}

