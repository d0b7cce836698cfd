// What the page learns from its host: the two host overrides, whether the host draws without a GPU,
// the stored theme, and whether it runs as a browser extension page.

export type Theme = 'dark' | 'light';
export const THEME_STORAGE_KEY = 'kestrin-ui-theme';

declare global {
  // eslint-disable-next-line no-var
  var __KESTRIN_LOGO_URI__: unknown;
  // eslint-disable-next-line no-var
  var __KESTRIN_DEFAULT_URL__: unknown;
  // eslint-disable-next-line no-var
  var __KESTRIN_SOFTWARE_DRAWING__: unknown;
  // eslint-disable-next-line no-var
  var chrome:
    | {
        runtime?: { id?: string; getURL?(path: string): string };
        tabs?: { create?(props: { url: string }): unknown };
        permissions?: { request?(permissions: { origins: string[] }): Promise<boolean> };
      }
    | undefined;
}

const DEFAULT_LOGO = 'kestrin-db-logo.svg';

/** The logo address, looked up afresh on each draw. */
export function logo_uri(): string {
  const given = globalThis.__KESTRIN_LOGO_URI__;
  return typeof given === 'string' && given !== '' ? given : DEFAULT_LOGO;
}

export function default_url_override(): unknown {
  return globalThis.__KESTRIN_DEFAULT_URL__;
}

/** True when the host says it draws the page without a GPU. The desktop program knows (it looks for a GPU
    before it opens the window), while its web view names no renderer the page could check. */
export function host_draws_in_software(): boolean {
  return globalThis.__KESTRIN_SOFTWARE_DRAWING__ === true;
}

/** The stored theme text; none when storage cannot be read (for example in a sandboxed frame). */
export function stored_theme(): string | null {
  try {
    return globalThis.localStorage?.getItem(THEME_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** Marks the page with the theme and remembers it. */
export function apply_theme(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
  document.documentElement.style.colorScheme = theme;
  try {
    globalThis.localStorage?.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // Storage refused (private mode, sandboxed frame): the theme still applies for this page.
  }
}

export function is_extension_host(): boolean {
  const id = globalThis.chrome?.runtime?.id;
  return typeof id === 'string' && id !== '';
}

/** Opens the extension's own page in a full tab and closes this window. */
export function open_full_page(): void {
  const ext = globalThis.chrome;
  if (!ext?.tabs?.create || !ext.runtime?.getURL) return;
  void Promise.resolve(ext.tabs.create({ url: ext.runtime.getURL('index.html') })).then(() => window.close());
}

/**
 * In an extension page: asks the browser for access to the host of `url` (the extension's optional
 * host permissions), so that its replies reach the page whatever CORS headers the database sends.
 * Called from the click that connects, since the browser asks the user only during one. A refusal
 * is no failure: the request is still made, under the database's CORS rules. Null, at once, when
 * there is nothing to ask (not an extension page, or not an http(s) address).
 */
export function request_host_access(url: string): Promise<void> | null {
  const permissions = globalThis.chrome?.permissions;
  if (!is_extension_host() || !permissions?.request) return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return null;
  // Host permissions match every port of the host.
  const origin = `${parsed.protocol}//${parsed.hostname}/*`;
  return permissions.request({ origins: [origin] }).then(
    () => undefined,
    () => undefined, // not asked: no click in progress, or the browser refused to show the question
  );
}
