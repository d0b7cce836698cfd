import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

type Module = typeof import('./http_fetch.ts');
let mod: Module;
const g = globalThis as { window?: unknown; __KESTRIN_IPC__?: unknown };

/** A fake desktop shell: records each invocation and answers with the given reply. */
function install_bridge(answer: (command: string, args: Record<string, unknown>) => unknown) {
  const calls: [string, Record<string, unknown>][] = [];
  const ipc = {
    invoke: async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      return answer(command, args);
    },
  };
  g.__KESTRIN_IPC__ = ipc;
  g.window = globalThis;
  return calls;
}

const OK = { ok: true, status: 200, statusText: 'OK', headers: { 'content-type': 'application/json' }, body: '{"a":1}' };

beforeEach(async () => {
  vi.resetModules();
  mod = await import('./http_fetch.ts');
});

afterEach(() => {
  delete g.__KESTRIN_IPC__;
  delete g.window;
});

describe('routing', () => {
  it.each([
    ['https://abc.weaviate.cloud/v1/schema', true],
    ['HTTPS://abc.weaviate.cloud', true],
    ['http://abc.weaviate.cloud', false],
    ['https://localhost/v1', false],
    ['https://localhost:8080/x', false],
    ['https://127.0.0.1:443', false],
    ['https://[::1]:8080/v1', false],
    ['https://localhost.example.com', false],
    ['https://localhostfoo', false],
    ['https://127.0.0.10', false],
    [' https://abc.weaviate.cloud', false],
    ['ftp://abc', false],
    ['', false],
  ])('needs_native_fetch(%j) = %s', (url, expected) => {
    expect(mod.needs_native_fetch(url)).toBe(expected);
  });

  it.each([
    [undefined, {}],
    [null, {}],
    ['', {}],
    [new Headers([['X-A', '1']]), { 'x-a': '1' }],
    [[['A', '1'], ['B', '2'], ['A', '3']], { A: '3', B: '2' }],
    [{ A: 'x', Count: 5, Flag: true }, { A: 'x', Count: '5', Flag: 'true' }],
  ])('headers_to_map(%j)', (headers, expected) => {
    expect(mod.headers_to_map(headers)).toEqual(expected);
  });

  it.each([
    [undefined, undefined],
    [null, undefined],
    ['', ''],
    ['{"a":1}', '{"a":1}'],
    [42, '42'],
  ])('body_to_text(%j) = %j', (body, expected) => {
    expect(mod.body_to_text(body)).toBe(expected);
  });

  it('is_native_shell follows the bridge object, afresh on every call', () => {
    expect(mod.is_native_shell()).toBe(false);
    install_bridge(() => OK);
    expect(mod.is_native_shell()).toBe(true);
  });
});

describe('http_fetch through the desktop shell', () => {
  it('builds the request record from the options only', async () => {
    const calls = install_bridge(() => OK);
    const target = new Request('https://ignored.example/', { method: 'DELETE', headers: { 'X-From-Request': '1' } });
    await mod.http_fetch(new URL('https://db.example.org/v1/graphql'), { method: 'post', headers: { 'Content-Type': 'application/json', N: 7 }, body: '{"query":"{}"}' });
    await mod.http_fetch('https://db.example.org/v1/schema');
    await mod.http_fetch(target, { method: null, body: null });
    expect(calls).toEqual([
      ['native_http_fetch', { request: { url: 'https://db.example.org/v1/graphql', method: 'post', headers: { 'Content-Type': 'application/json', N: '7' }, body: '{"query":"{}"}' } }],
      ['native_http_fetch', { request: { url: 'https://db.example.org/v1/schema', method: 'GET', headers: {} } }],
      ['native_http_fetch', { request: { url: 'https://ignored.example/', method: 'GET', headers: {} } }],
    ]);
    expect('body' in (calls[1]![1].request as object)).toBe(false);
  });

  it('yields replies of every status and reads them once', async () => {
    install_bridge((_, args) => {
      const url = (args.request as { url: string }).url;
      if (url.endsWith('/404')) return { ok: false, status: 404, statusText: 'Not Found', headers: {}, body: 'nope' };
      if (url.endsWith('/204')) return { ok: true, status: 204, statusText: 'No Content', headers: {}, body: 'ignored' };
      return { ok: true, status: 200, statusText: 'OK', headers: { 'content-type': 'text/csv' } };
    });
    const missing = await mod.http_fetch('https://db.example.org/404');
    expect([missing.ok, missing.status, missing.statusText, await missing.text()]).toEqual([false, 404, 'Not Found', 'nope']);
    await expect(missing.text()).rejects.toThrow(TypeError);
    const empty = await mod.http_fetch('https://db.example.org/204');
    expect([empty.ok, empty.status, await empty.text()]).toEqual([true, 204, '']);
    const no_body_key = await mod.http_fetch('https://db.example.org/csv');
    expect([no_body_key.headers.get('Content-Type'), await no_body_key.text()]).toEqual(['text/csv', '']);
  });

  it('fails with the error text of the reply, or the rejection text of the shell unchanged', async () => {
    install_bridge((_, args) => {
      const url = (args.request as { url: string }).url;
      if (url.includes('refused')) throw new Error('Command native_http_fetch not found');
      return { ok: false, status: 0, statusText: '', headers: {}, body: '', error: `error sending request for url (${url})` };
    });
    await expect(mod.http_fetch('https://down.example/v1/schema')).rejects.toThrow(new Error('error sending request for url (https://down.example/v1/schema)'));
    await expect(mod.http_fetch('https://refused.example/')).rejects.toBe('Command native_http_fetch not found');
  });
});

describe('http_fetch through the desktop shell: limits and cancellation', () => {
  /** A shell whose fetches wait until the test answers them; cancels are recorded. */
  function install_held_bridge() {
    const fetches: { request: Record<string, unknown>; answer: (reply: unknown) => void; refuse: (why: unknown) => void }[] = [];
    const calls = install_bridge(() => undefined);
    (g.__KESTRIN_IPC__ as { invoke: unknown }).invoke = (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command !== 'native_http_fetch') return Promise.resolve(null);
      return new Promise((resolve, reject) => fetches.push({ request: args.request as Record<string, unknown>, answer: resolve, refuse: reject }));
    };
    return { calls, fetches };
  }
  const until = async (test: () => boolean) => {
    for (let i = 0; i < 100 && !test(); i++) await new Promise((r) => setTimeout(r, 0));
  };

  it('passes max_body_bytes and, only with a signal, an id unique to each request', async () => {
    const calls = install_bridge(() => OK);
    await mod.http_fetch('https://db.example.org/a', { max_body_bytes: 1024 });
    await mod.http_fetch('https://db.example.org/b', { signal: new AbortController().signal });
    await mod.http_fetch('https://db.example.org/c', { signal: new AbortController().signal, max_body_bytes: 0 });
    const requests = calls.map(([, args]) => args.request as Record<string, unknown>);
    expect(requests[0]).toEqual({ url: 'https://db.example.org/a', method: 'GET', headers: {}, max_body_bytes: 1024 });
    expect(Object.keys(requests[1]!)).toEqual(['url', 'method', 'headers', 'id']);
    expect(requests[2]).toMatchObject({ max_body_bytes: 0, id: expect.any(String) });
    expect(requests[1]!.id).not.toBe(requests[2]!.id);
  });

  it('passes the CA file a connection names, and leaves the key out when there is none', async () => {
    const calls = install_bridge(() => OK);
    await mod.http_fetch('https://db.example.org/a', { ca_file: '/etc/company/ca.pem' });
    await mod.http_fetch('https://db.example.org/b', { ca_file: '' });
    const requests = calls.map(([, args]) => args.request as Record<string, unknown>);
    expect(requests[0]).toEqual({ url: 'https://db.example.org/a', method: 'GET', headers: {}, ca_file: '/etc/company/ca.pem' });
    expect(Object.keys(requests[1]!)).toEqual(['url', 'method', 'headers']);
  });

  it('an abort during the call cancels that request in the shell and rejects at once with an AbortError', async () => {
    const { calls, fetches } = install_held_bridge();
    const controller = new AbortController();
    const pending = mod.http_fetch('https://db.example.org/slow', { signal: controller.signal });
    await until(() => fetches.length === 1);
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: 'The operation was aborted.' });
    await expect(pending).rejects.toBeInstanceOf(DOMException);
    const id = fetches[0]!.request.id;
    expect(calls.map(([command, args]) => [command, command === 'native_http_cancel' ? args : null])).toEqual([
      ['native_http_fetch', null],
      ['native_http_cancel', { id }],
    ]);
    // The shell's own rejection of the abandoned call changes nothing.
    fetches[0]!.refuse('native_http_fetch was cancelled');
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('an already aborted signal rejects without invoking anything; an abort after the reply cancels nothing', async () => {
    const { calls, fetches } = install_held_bridge();
    await expect(mod.http_fetch('https://db.example.org/x', { signal: AbortSignal.abort() })).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls).toEqual([]);

    const controller = new AbortController();
    const pending = mod.http_fetch('https://db.example.org/y', { signal: controller.signal });
    await until(() => fetches.length === 1);
    fetches[0]!.answer(OK);
    expect(await (await pending).json()).toEqual({ a: 1 });
    controller.abort();
    expect(calls.map(([command]) => command)).toEqual(['native_http_fetch']);
  });

  it('a request failure still fails with its own text when a signal is given', async () => {
    install_bridge((_, args) => {
      const url = (args.request as { url: string }).url;
      return { ok: false, status: 0, statusText: '', headers: {}, body: '', error: `reply body larger than the limit of 1 KiB for url (${url})` };
    });
    await expect(mod.http_fetch('https://db.example.org/big', { signal: new AbortController().signal, max_body_bytes: 1024 })).rejects.toThrow(
      new Error('reply body larger than the limit of 1 KiB for url (https://db.example.org/big)'),
    );
  });
});

describe('http_fetch through the page', () => {
  let server: http.Server;
  let base: string;
  const seen: string[] = [];

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      seen.push(`${req.method} ${req.url} ${req.headers['x-test'] ?? ''}`);
      res.writeHead(req.url === '/missing' ? 404 : 200, { 'Content-Type': 'application/json' });
      res.end('{"ok":true}');
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));

  it('sends plain HTTP and loopback requests with the page fetch, also inside the desktop shell', async () => {
    const calls = install_bridge(() => OK);
    const res = await mod.http_fetch(`${base}/x`, { headers: { 'X-Test': 'yes' } });
    expect([res.status, await res.json()]).toEqual([200, { ok: true }]);
    const missing = await mod.http_fetch(`${base}/missing`);
    expect([missing.ok, missing.status]).toEqual([false, 404]);
    expect(calls).toEqual([]);
    expect(seen).toEqual(['GET /x yes', 'GET /missing ']);
  });

  it('sends remote HTTPS with the page fetch outside the desktop shell', async () => {
    // No shell: the page's fetch performs it, and fails as it does for a host that does not resolve.
    await expect(mod.http_fetch('https://no-such-host.invalid/v1/schema')).rejects.toThrow(/fetch failed/);
  });
});

describe('http_fetch through the desktop shell: a large body read from its address', () => {
  // Stands in for the shell's scheme: each body is served to the first read of its address only.
  let server: http.Server;
  let base: string;
  const bodies = new Map<string, string>();
  const reads: string[] = [];

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      reads.push(req.url ?? '');
      const body = bodies.get(req.url ?? '');
      bodies.delete(req.url ?? '');
      if (body === undefined) return void res.writeHead(404).end();
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(body);
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));
  beforeEach(() => {
    bodies.clear();
    reads.length = 0;
  });

  it('reads the whole body once, for every status but those without a body', async () => {
    const large = 'name\n' + 'é lighthouse 🗼\n'.repeat(200_000);
    bodies.set('/reply-body/a', large);
    bodies.set('/reply-body/b', 'ignored');
    install_bridge((_, args) => {
      const url = (args.request as { url: string }).url;
      const key = url.endsWith('/204') ? 'b' : 'a';
      return { ok: true, status: url.endsWith('/204') ? 204 : 200, statusText: 'OK', headers: {}, body_url: `${base}/reply-body/${key}` };
    });
    const reply = await mod.http_fetch('https://db.example.org/large.csv');
    expect(await reply.text()).toBe(large);
    const empty = await mod.http_fetch('https://db.example.org/204');
    expect(await empty.text()).toBe('');
    // Both addresses were read, so the shell let go of both bodies.
    expect(reads).toEqual(['/reply-body/a', '/reply-body/b']);
  });

  it('fails with its own message when the body is gone, and with an AbortError when aborted', async () => {
    install_bridge(() => ({ ok: true, status: 200, statusText: 'OK', headers: {}, body_url: `${base}/reply-body/gone` }));
    await expect(mod.http_fetch('https://db.example.org/x')).rejects.toThrow(
      new Error("The reply's body could not be read from the desktop program (status 404)"),
    );
    const controller = new AbortController();
    const held = http.createServer(() => controller.abort());
    await new Promise<void>((r) => held.listen(0, '127.0.0.1', r));
    try {
      install_bridge(() => ({ ok: true, status: 200, statusText: 'OK', headers: {}, body_url: `http://127.0.0.1:${(held.address() as AddressInfo).port}/` }));
      await expect(mod.http_fetch('https://db.example.org/y', { signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
    } finally {
      held.closeAllConnections();
      await new Promise<void>((r) => held.close(() => r()));
    }
  });
});
