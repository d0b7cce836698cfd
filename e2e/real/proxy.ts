// A small recording proxy in front of a real server: forwards every request as it came and
// keeps a log of them in the sandbox's log format, for tests that check what the workbench sent.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import type { LoggedRequest } from '../../sandbox/src/hooks.js';
import type { Database } from '../explorer_queries.js';

export interface RecordingProxy {
  url: string;
  /** The requests forwarded, oldest first; with `since`, only those after that `seq`. */
  requests(since?: number): LoggedRequest[];
  /** The `seq` of the newest request (0 when none). */
  lastSeq(): number;
  close(): Promise<void>;
}

export async function startRecordingProxy(target: string): Promise<RecordingProxy> {
  const log: LoggedRequest[] = [];
  const upstream = new URL(target);
  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const url = new URL(req.url ?? '/', 'http://proxy');
      const headers: Record<string, string> = {};
      for (const [k, v] of Object.entries(req.headers)) if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
      const rawHeaders: [string, string][] = [];
      for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) rawHeaders.push([req.rawHeaders[i]!, req.rawHeaders[i + 1]!]);
      log.push({ seq: log.length + 1, method: req.method ?? '', path: url.pathname, query: url.search.slice(1), headers, rawHeaders, body: body.toString('utf8') });

      const forward = http.request(
        { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: { ...req.headers, host: upstream.host } },
        (reply) => {
          res.writeHead(reply.statusCode ?? 502, reply.statusMessage, reply.headers);
          reply.pipe(res);
        },
      );
      forward.on('error', () => res.destroy());
      forward.end(body);
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve());
  });
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    requests: (since = 0) => log.filter((r) => r.seq > since),
    lastSeq: () => log.length,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

/** The proxy as the database of the shared browser flows: its address and its request log. */
export function recordedDatabase(proxy: RecordingProxy): Database {
  return { url: proxy.url, requests: async (since) => proxy.requests(since), lastSeq: async () => proxy.lastSeq() };
}
