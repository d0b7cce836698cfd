import { afterEach, describe, expect, it, vi } from 'vitest';
import { is_extension_host, logo_uri, open_full_page, request_host_access } from './host.ts';

const g = globalThis as { chrome?: unknown; __KESTRIN_LOGO_URI__?: unknown; window?: unknown };

afterEach(() => {
  delete g.chrome;
  delete g.__KESTRIN_LOGO_URI__;
  delete g.window;
});

describe('host', () => {
  it.each([
    [undefined, 'kestrin-db-logo.svg'],
    ['', 'kestrin-db-logo.svg'],
    [42, 'kestrin-db-logo.svg'],
    ['https://host.example/logo.png', 'https://host.example/logo.png'],
  ])('logo override %j', (given, expected) => {
    g.__KESTRIN_LOGO_URI__ = given;
    expect(logo_uri()).toBe(expected);
  });

  it.each([
    [undefined, false],
    [{}, false],
    [{ runtime: {} }, false],
    [{ runtime: { id: '' } }, false],
    [{ runtime: { id: 'abcdef' } }, true],
  ])('is_extension_host with chrome = %j', (chrome, expected) => {
    g.chrome = chrome;
    expect(is_extension_host()).toBe(expected);
  });

  it('open_full_page opens the extension page in a tab, then closes the window; without the interface it does nothing', async () => {
    const close = vi.fn();
    g.window = { close };
    const create = vi.fn(async () => ({}));
    g.chrome = { runtime: { id: 'x', getURL: (p: string) => `chrome-extension://x/${p}` } };
    open_full_page();
    expect(close).not.toHaveBeenCalled();
    g.chrome = { runtime: { id: 'x', getURL: (p: string) => `chrome-extension://x/${p}` }, tabs: { create } };
    open_full_page();
    await vi.waitFor(() => expect(close).toHaveBeenCalledOnce());
    expect(create).toHaveBeenCalledWith({ url: 'chrome-extension://x/index.html' });
  });

  it.each([
    ['http://localhost:8083', ['http://localhost/*']],
    ['https://abc.c0.europe-west3.gcp.weaviate.cloud', ['https://abc.c0.europe-west3.gcp.weaviate.cloud/*']],
    ['https://[::1]:9443/base', ['https://[::1]/*']],
    ['ftp://files.example/', []],
    ['not a url', []],
  ])('request_host_access(%j) in an extension page asks for %j', async (url, asked) => {
    const request = vi.fn(async () => true);
    g.chrome = { runtime: { id: 'x' }, permissions: { request } };
    await request_host_access(url);
    expect(request.mock.calls).toEqual(asked.map((origin) => [{ origins: [origin] }]));
  });

  it('request_host_access asks nothing outside an extension page, and a refused or failed question is no failure', async () => {
    const request = vi.fn(async () => true);
    g.chrome = { runtime: {}, permissions: { request } };
    expect(request_host_access('http://localhost:8083')).toBeNull();
    expect(request).not.toHaveBeenCalled();
    for (const answer of [async () => false, async () => Promise.reject(new Error('This function must be called during a user gesture'))]) {
      g.chrome = { runtime: { id: 'x' }, permissions: { request: answer } };
      await expect(request_host_access('http://localhost:8083')).resolves.toBeUndefined();
    }
  });
});
