import { afterEach, describe, expect, it, vi } from 'vitest';
import { is_extension_host, logo_uri, open_full_page } from './host.ts';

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
});
