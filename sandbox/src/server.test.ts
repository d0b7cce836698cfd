import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseGoJson } from './gojson.js';
import { startSandbox } from './server.js';
import { useSandbox } from './test-client.js';

describe('framework errors', () => {
  const s = useSandbox({ demo: true, maxBodyBytes: 1024 });

  it.each([
    ['GET', '/v1/foo', {}, 404, '{"code":404,"message":"path /v1/foo was not found"}\n'],
    ['PUT', '/v1/schema', {}, 405, '{"code":405,"message":"method PUT is not allowed, but [GET,POST] are"}\n'],
    ['POST', '/v1/schema', { raw: '{"class":', headers: { 'Content-Type': 'application/json' } }, 400,
      '{"code":400,"message":"parsing objectClass body from \\"\\" failed, because unexpected EOF"}\n'],
    ['POST', '/v1/objects', { raw: '{x}', headers: { 'Content-Type': 'application/json' } }, 400,
      `{"code":400,"message":"parsing body body from \\"\\" failed, because invalid character 'x' looking for beginning of object key string"}\n`],
    ['POST', '/v1/graphql', { raw: '[]', headers: { 'Content-Type': 'application/json' } }, 400,
      '{"code":400,"message":"parsing body body from \\"\\" failed, because json: cannot unmarshal array into Go value of type models.GraphQLQuery"}\n'],
    ['POST', '/v1/objects', {}, 422, '{"code":602,"message":"body in body is required"}\n'],
    ['POST', '/v1/objects', { raw: '{}', headers: { 'Content-Type': 'text/plain' } }, 415,
      '{"code":415,"message":"unsupported media type \\"text/plain\\", only [application/json application/yaml] are allowed"}\n'],
    ['POST', '/v1/objects', { raw: `{"a":"${'x'.repeat(2000)}"}`, headers: { 'Content-Type': 'application/json' } }, 413,
      '{"code":413,"message":"request body is larger than 1024 bytes"}\n'],
  ])('%s %s answers %i', async (method, p, opts, status, text) => {
    const res = await s.call(method, p, opts);
    expect([res.status, res.text]).toEqual([status, text]);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
  });

  it('names the allowed methods and uses the real reason phrases', async () => {
    const res = await s.call('DELETE', '/v1/graphql');
    expect(res.headers.get('allow')).toBe('POST');
    expect((await s.call('POST', '/v1/objects', {})).statusText).toBe('Unprocessable Entity');
    expect((await s.call('POST', '/v1/objects', { raw: 'x'.repeat(2000) })).statusText).toBe('Request Entity Too Large');
  });

  it('survives garbage on the socket and keeps serving', async () => {
    const url = new URL(s.url);
    await new Promise<void>((resolve) => {
      const sock = net.connect(Number(url.port), url.hostname, () => sock.end('\x00\x01 NOT HTTP\r\n\r\n'));
      sock.on('close', () => resolve());
      sock.on('error', () => resolve());
      sock.resume();
    });
    expect((await s.call('GET', '/v1/schema')).status).toBe(200);
  });
});

describe('Go JSON syntax errors', () => {
  it.each([
    ['', 'unexpected EOF'],
    ['{"a":1,}', "invalid character '}' looking for beginning of object key string"],
    ['{"a" 1}', "invalid character '1' after object key"],
    ['{"a":1 "b":2}', `invalid character '"' after object key:value pair`],
    ['[1 2]', "invalid character '2' after array element"],
    ['tru', 'unexpected EOF'],
    ['trux', "invalid character 'x' in literal true (expecting 'e')"],
    ['"a\\q"', "invalid character 'q' in string escape code"],
    ['-x', "invalid character 'x' in numeric literal"],
    ["'a'", "invalid character '\\'' looking for beginning of value"],
  ])('%j', (text, message) => {
    expect(parseGoJson(text)).toEqual({ error: message });
  });

  it('reads the first value and ignores what follows, as a stream decoder does', () => {
    expect(parseGoJson(' {"a":[1,2.5e3,"\\u00e9",null,true]} trailing')).toEqual({ value: { a: [1, 2500, 'é', null, true] } });
  });
});

describe('API-key authentication and CORS', () => {
  const s = useSandbox({ demo: true, apiKeys: ['secret-key'] });

  it('answers 401 without a bearer key, also when only X-Weaviate-Api-Key is sent', async () => {
    for (const headers of [{}, { 'X-Weaviate-Api-Key': 'secret-key' }, { Authorization: 'bearer secret-key' }] as Record<string, string>[]) {
      const res = await s.call('GET', '/v1/schema', { headers });
      expect(res.status).toBe(401);
      expect(res.text).toBe(
        '{"code":401,"message": "anonymous access not enabled. Please authenticate through one of the available methods: [API-keys]" }',
      );
      expect(res.headers.get('content-type')).toBe('text/plain; charset=utf-8');
      expect(res.headers.get('access-control-allow-origin')).toBe('*');
    }
  });

  it('refuses a wrong key and serves a right one', async () => {
    const wrong = await s.call('GET', '/v1/schema', { headers: { Authorization: 'Bearer nope' } });
    expect([wrong.status, wrong.text]).toEqual([401, '{"code":401,"message":"unauthorized: invalid api key"}\n']);
    const right = await s.call('GET', '/v1/schema', { headers: { Authorization: 'Bearer secret-key' } });
    expect(right.status).toBe(200);
    expect(right.json.classes.map((c: { class: string }) => c.class).sort()).toEqual(['Article', 'Movie', 'Product', 'Recipe', 'Ticket']);
    expect((await s.call('GET', '/v1/schema?access_token=secret-key')).status).toBe(200);
  });

  it("states the caller's own user: the n-th key's is user-n, with no roles", async () => {
    const own = await s.call('GET', '/v1/users/own-info', { headers: { Authorization: 'Bearer secret-key' } });
    expect([own.status, own.json]).toEqual([200, { groups: null, roles: null, username: 'user-1' }]);
  });

  it('checks the path before the key, and leaves health checks open', async () => {
    expect((await s.call('GET', '/v1/nothing')).status).toBe(404);
    expect((await s.call('GET', '/v1/.well-known/ready')).status).toBe(200);
  });

  it('answers a preflight with 200, no body and no key, allowing the workbench headers', async () => {
    const res = await s.call('OPTIONS', '/v1/graphql', {
      headers: {
        Origin: 'kestrin://localhost',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization,content-type,x-openai-api-key',
      },
    });
    expect([res.status, res.text]).toEqual([200, '']);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
    expect(res.headers.get('access-control-allow-methods')).toBe('*');
    expect(res.headers.get('vary')).toBeNull();
    const allowed = res.headers.get('access-control-allow-headers')!.split(', ');
    for (const h of ['Content-Type', 'Authorization', 'X-Openai-Api-Key', 'X-Openai-Baseurl', 'X-Weaviate-Api-Key']) expect(allowed).toContain(h);
    const get = await s.call('GET', '/v1/schema', { headers: { Authorization: 'Bearer secret-key' } });
    expect(get.headers.get('vary')).toBe('Origin');
  });
});

describe('TLS', () => {
  it('serves HTTPS from a given certificate and key', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sandbox-tls-'));
    try {
      execFileSync('openssl', [
        'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
        '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem'),
      ], { stdio: 'ignore' });
      const cert = fs.readFileSync(path.join(dir, 'cert.pem'), 'utf8');
      const sandbox = await startSandbox({ port: 0, demo: true, tls: { cert, key: fs.readFileSync(path.join(dir, 'key.pem'), 'utf8') } });
      try {
        expect(sandbox.url).toMatch(/^https:\/\/127\.0\.0\.1:\d+$/);
        const body = await new Promise<string>((resolve, reject) => {
          https.get(`${sandbox.url}/v1/schema`, { ca: cert }, (res) => {
            let text = '';
            res.on('data', (c) => (text += c));
            res.on('end', () => resolve(text));
          }).on('error', reject);
        });
        expect(JSON.parse(body).classes).toHaveLength(5);
      } finally {
        await sandbox.close();
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("the caller's own user on a sandbox without keys", () => {
  const s = useSandbox({});

  it('is no user without a key, and a user of no name with any key (which the sandbox takes on every path)', async () => {
    const anonymous = await s.call('GET', '/v1/users/own-info');
    const keyed = await s.call('GET', '/v1/users/own-info', { headers: { Authorization: 'Bearer any-key' } });
    expect([anonymous.status, anonymous.text, keyed.status, keyed.json]).toEqual([401, '', 200, { groups: null, roles: null, username: '' }]);
  });
});
