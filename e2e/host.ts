// Serves the host page of e2e/host/ with the built interface embedded: its script and style
// sheet tags are taken from the built index page, its files are served from build/ui.

import fs from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { uiBuildDir } from './harness.js';

const hostDir = fileURLToPath(new URL('./host/', import.meta.url));
const TYPES: Record<string, string> = { '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.html': 'text/html' };

export async function serveHostPage(defaultUrl: string): Promise<{ url: string; close(): Promise<void> }> {
  const built = fs.readFileSync(path.join(uiBuildDir, 'index.html'), 'utf8');
  const tags = (built.match(/<(script|link)\b[^>]*(src|href)="\.\/assets\/[^"]+"[^>]*>(<\/script>)?/g) ?? []).join('\n');
  const page = fs.readFileSync(path.join(hostDir, 'index.html'), 'utf8')
    .replace('{{DEFAULT_URL}}', defaultUrl)
    .replace('{{INTERFACE}}', tags);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://host');
    let body: Buffer | string | undefined;
    if (url.pathname === '/' || url.pathname === '/index.html') body = page;
    else if (url.pathname === '/host-logo.svg') body = fs.readFileSync(path.join(hostDir, 'host-logo.svg'));
    else if (/^\/[\w./-]+$/.test(url.pathname) && !url.pathname.includes('..')) {
      const file = path.join(uiBuildDir, url.pathname);
      if (fs.existsSync(file) && fs.statSync(file).isFile()) body = fs.readFileSync(file);
    }
    if (body === undefined) {
      res.writeHead(404).end();
      return;
    }
    const ext = url.pathname === '/' ? '.html' : path.extname(url.pathname);
    res.writeHead(200, { 'Content-Type': TYPES[ext] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
