// The desktop shell end to end: the test build of kestrin-ui in a virtual display, driven through
// WebKitWebDriver. The window, the embedded page, the navigation rules, both request paths (the
// web view's own fetch for plain HTTP, the native command for remote HTTPS) and the bridge's
// refusal of unknown commands, and an export saved through the window's save dialog.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import https from 'node:https';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { Cleanup, sandboxRequests, startSandbox, type LoggedRequest, type Sandbox } from '../harness.js';
import { outputDir, savedDir, startDesktopShell, startHttpsServer, testCertificates, tlsSandboxRequests, useDisplay, waitFor, type Browser, type DesktopSession, type Display, type TestCertificates } from './harness.js';
import { colourStats, decodePng } from './png.js';

const DEMO = ['Article', 'Movie', 'Product', 'Recipe', 'Ticket'];
const HELP_URL = 'https://www.youtube.com/@Weaviate';
const SHELL_PAGE = /^kestrin:\/\/localhost\//;

const cleanup = new Cleanup();
let display: Display;
let desktop: DesktopSession;
let browser: Browser;
let certificates: TestCertificates;

beforeAll(async () => {
  certificates = testCertificates();
  rmSync(outputDir, { recursive: true, force: true });
  mkdirSync(outputDir, { recursive: true });
  display = cleanup.add(await useDisplay());
  desktop = cleanup.add(await startDesktopShell(display));
  browser = desktop.browser;
  await waitFor('the connection form', async () => ((await browser.$('#connection-uri').isExisting()) ? true : undefined));
});
afterAll(async () => {
  try {
    await cleanup.run();
  } finally {
    // What the shell printed, for a failure's diagnosis.
    if (desktop) writeFileSync(path.join(outputDir, 'shell-output.log'), desktop.output.text);
  }
});

/** The X11 windows named exactly `title`, with their geometry (xdotool). */
function nativeWindows(title: string): { name: string; geometry: string }[] {
  const env = { ...process.env, DISPLAY: display.name };
  let ids: string[];
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env, encoding: 'utf8' }).trim().split('\n');
  } catch (e) {
    if ((e as { status?: number }).status === 1) return []; // xdotool's answer for "no such window"
    throw e;
  }
  return ids.map((id) => ({
    name: execFileSync('xdotool', ['getwindowname', id], { env, encoding: 'utf8' }).trim(),
    geometry: /Geometry: (\d+x\d+)/.exec(execFileSync('xdotool', ['getwindowgeometry', id], { env, encoding: 'utf8' }))?.[1] ?? '',
  }));
}

async function waitForWindowSize(width: number, height: number): Promise<void> {
  await waitFor(`a window of ${width}x${height}`, async () => {
    const rect = await browser.getWindowRect();
    return rect.width === width && rect.height === height ? true : undefined;
  });
}

async function nextPaint(): Promise<void> {
  await browser.executeAsync((done: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

/** The names in the rail's collection list, in order (read in one step: the list re-renders). */
async function railNames(): Promise<string[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll('.class-tree .class-item-name'), (item) => item.textContent ?? ''),
  );
}

/**
 * Types the endpoint into the connection form, presses Connect and waits for the rail to show `expected`
 * with their counts: the counts come last after a connect, and the page redraws the form with them (a field
 * cleared by the driver, which sends no input event, would get its old text back then).
 */
async function connectTo(endpoint: string, expected: string[]): Promise<void> {
  const field = browser.$('#connection-uri');
  await field.setValue(endpoint);
  await waitFor('the typed endpoint', async () => ((await field.getValue()) === endpoint ? true : undefined));
  await browser.$('button=Connect').click();
  await waitFor(`the rail to list ${expected.join(', ')}`, async () =>
    JSON.stringify(await railNames()) === JSON.stringify(expected) ? true : undefined,
  );
  await waitFor('the counts in the rail', async () =>
    (await browser.execute(() => document.querySelectorAll('.class-tree .class-item-count').length)) === expected.length ? true : undefined,
  );
}

/** Clicks the rail's entry for `name`, once in view: the rail draws the entries out of view only once they come into it. */
async function openInRail(name: string): Promise<void> {
  const item = browser.$(`//*[contains(concat(' ', @class, ' '), ' class-item-name ') and normalize-space()='${name}']`);
  await item.scrollIntoView({ block: 'center' });
  await nextPaint();
  await item.click();
}

/** Creates a collection with one text property on an HTTPS sandbox certified by the test CA. */
function createCollection(url: string, name: string): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const body = JSON.stringify({ class: name, properties: [{ name: 'name', dataType: ['text'] }] });
    const request = https.request(`${url}/v1/schema`, { method: 'POST', ca: certificates.ca, headers: { 'Content-Type': 'application/json' } }, (reply) => {
      reply.resume();
      reply.on('end', () => (reply.statusCode === 200 ? resolve() : reject(new Error(`creating ${name} answered ${reply.statusCode}`))));
    });
    request.on('error', reject);
    request.end(body);
  });
}

function schemaReads(log: LoggedRequest[]): LoggedRequest[] {
  return log.filter((r) => r.method === 'GET' && r.path === '/v1/schema');
}

describe('window', () => {
  test('opens "Kestrin DB" at 1280x800 on the embedded index page', async () => {
    expect(await browser.getWindowRect()).toMatchObject({ width: 1280, height: 800 });
    expect(nativeWindows('Kestrin DB')).toEqual([{ name: 'Kestrin DB', geometry: '1280x800' }]);
    expect(await browser.getUrl()).toBe('kestrin://localhost/index.html');
    expect(await browser.getTitle()).toBe('Kestrin DB');
  });

  test('cannot be made smaller than 960x600', async () => {
    await browser.setWindowRect(null, null, 500, 400);
    await waitForWindowSize(960, 600);
    await browser.setWindowRect(null, null, 1100, 700);
    await waitForWindowSize(1100, 700);
    await browser.setWindowRect(null, null, 1280, 800);
    await waitForWindowSize(1280, 800);
  });

  test('starts the workers of the streamed import and the vector map from the executable, and they answer', async () => {
    const assets = readdirSync(new URL('../../build/ui/assets/', import.meta.url));
    const named = (prefix: string) => assets.find((file) => file.startsWith(prefix) && file.endsWith('.js'));
    const builder = named('batch_builder.worker-');
    const map = named('map_worker-');
    expect([builder, map]).toEqual([expect.any(String), expect.any(String)]);
    // Each worker is started as the page starts it; the map worker projects three points of two dimensions.
    const answers = await browser.execute(
      async (files: string[]) =>
        Promise.all(
          files.map(
            (file, i) =>
              new Promise<string>((resolve) => {
                const worker = new Worker(`./assets/${file}`, { type: 'module' });
                worker.onmessage = (event: MessageEvent<{ kind: string; n?: number }>) => {
                  resolve(event.data.n === undefined ? event.data.kind : `${event.data.kind} ${event.data.n}`);
                  worker.terminate();
                };
                worker.onerror = (event) => resolve(`error: ${event.message}`);
                if (i === 1) worker.postMessage({ kind: 'project', data: new Float32Array([1, 0, 0, 1, 1, 1]), n: 3, d: 2 });
              }),
          ),
        ),
      [builder!, map!],
    );
    expect(answers).toEqual(['ready', 'project 3']);
  });

  test('renders the page, its script, style sheet and logo from the executable', async () => {
    const page = await browser.execute(() => {
      const logo = document.querySelector<HTMLImageElement>('img.brand-logo');
      return {
        secure: window.isSecureContext,
        origin: location.origin,
        styled: getComputedStyle(document.body).backgroundColor,
        rootChildren: document.getElementById('root')?.childElementCount ?? 0,
        logo: logo ? { complete: logo.complete, width: logo.naturalWidth } : null,
      };
    });
    expect(page.rootChildren).toBeGreaterThan(0);
    expect(page.styled).not.toBe('rgba(0, 0, 0, 0)');
    expect(page.logo).toEqual({ complete: true, width: expect.any(Number) });
    expect(page.logo!.width).toBeGreaterThan(0);

    await nextPaint();
    const file = path.join(outputDir, 'window.png');
    await browser.saveScreenshot(file);
    const image = decodePng(readFileSync(file));
    const viewport = await browser.execute(() => ({ width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio }));
    expect({ width: image.width, height: image.height }).toEqual(viewport);
    const stats = colourStats(image);
    // A blank or single-colour frame has a handful of colours; the workbench has gradients and text.
    expect(stats.distinct).toBeGreaterThan(500);
    expect(stats.dominantShare).toBeLessThan(0.5);
  });

  // Without a GPU the shell draws on the processor and tells the page, whose web view names no renderer.
  test('marks the page as drawn in software exactly when the machine has no GPU render node', async () => {
    const gpu = existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
    const mark = () => browser.execute(() => document.documentElement.dataset.drawing ?? null);
    if (gpu) {
      await nextPaint();
      expect(await mark()).toBeNull();
    } else {
      await waitFor('the software drawing mark', async () => ((await mark()) === 'software' ? true : undefined));
    }
  });
});

describe('navigation', () => {
  test('the Help link opens in the system browser and the window stays on its page', async () => {
    expect(desktop.output.lines('open-external: ')).toEqual([]);
    const before = await browser.getWindowHandles();
    await browser.$('a.help-btn').click();
    await waitFor('the shell to hand the Help link to the system browser', () =>
      desktop.output.lines('open-external: ').length > 0 ? true : undefined,
    );
    expect(desktop.output.lines('open-external: ')).toEqual([`open-external: ${HELP_URL}`]);
    expect(await browser.getUrl()).toMatch(SHELL_PAGE);
    expect(await browser.getWindowHandles()).toEqual(before);
  });
});

describe('requests', () => {
  let local: Sandbox;
  let remote: Sandbox;

  beforeAll(async () => {
    local = cleanup.add(await startSandbox({ demo: true }));
    // 127.0.0.2 is not a loopback name to the interface, so HTTPS to it counts as remote.
    remote = cleanup.add(await startSandbox({ host: '127.0.0.2', port: 0, tls: { cert: certificates.cert, key: certificates.key } }));
    await createCollection(remote.url, 'Lighthouse');
  });

  test('a local connect over plain HTTP goes through the web view', async () => {
    await connectTo(local.url, DEMO);
    const reads = schemaReads(await sandboxRequests(local));
    expect(reads.length).toBeGreaterThan(0);
    // The web view's own request: it carries the page's origin.
    for (const read of reads) expect(read.headers.origin).toBe('kestrin://localhost');
  });

  test('an HTTPS endpoint goes through the native command', async () => {
    await connectTo(remote.url, ['Lighthouse']);
    const reads = schemaReads(await tlsSandboxRequests(remote, certificates.ca));
    expect(reads.length).toBeGreaterThan(0);
    // The native client's request: no page origin, no browser fetch metadata.
    for (const read of reads) {
      expect(read.headers.origin).toBeUndefined();
      expect(Object.keys(read.headers).filter((name) => name.startsWith('sec-fetch-'))).toEqual([]);
    }
  });
});

describe('a CA file named in the connection form', () => {
  let remote: Sandbox;

  beforeAll(async () => {
    remote = cleanup.add(await startSandbox({ host: '127.0.0.2', port: 0, tls: { cert: certificates.cert, key: certificates.key } }));
    await createCollection(remote.url, 'Beacon');
  });

  test('reaches the native fetch: one it cannot read stops the connect with its path, a readable one connects', async () => {
    const caFile = browser.$('#ca-file');
    const missing = '/nonexistent/kestrin-test-ca.pem';
    await caFile.setValue(missing);
    await waitFor('the typed CA file', async () => ((await caFile.getValue()) === missing ? true : undefined));
    await browser.$('#connection-uri').setValue(remote.url);
    await browser.$('button=Connect').click();
    const line = await waitFor('the connection error', async () => {
      const text = await browser.execute(() => document.querySelector('form[aria-label="Connection"] .error-message')?.textContent ?? '');
      return text !== '' ? text : undefined;
    });
    expect(line).toContain(`cannot read the CA file ${missing}`);

    await caFile.setValue(certificates.caPath);
    await waitFor('the typed CA file', async () => ((await caFile.getValue()) === certificates.caPath ? true : undefined));
    await connectTo(remote.url, ['Beacon']);
    expect(schemaReads(await tlsSandboxRequests(remote, certificates.ca)).length).toBeGreaterThan(0);
    // The driver cannot type an empty text, and its clear sends no input event: empty the field as a user's edit does.
    await browser.execute(() => {
      const field = document.querySelector<HTMLInputElement>('#ca-file')!;
      field.value = '';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await waitFor('the emptied CA file', async () => ((await caFile.getValue()) === '' ? true : undefined));
  });
});

describe('imports through the native fetch', () => {
  /** The import limit of the interface (MAX_SOURCE_BYTES), as the native fetch names it. */
  const LIMIT_TEXT = '128 MiB';

  test('an HTTPS address that serves more than the import limit ends with the limit\'s message, and the window stays responsive', async () => {
    // Endless CSV without a Content-Length (chunked), so only the running count can stop it.
    const total = 512 * 1024 * 1024;
    let sent = 0;
    let ended = false;
    const block = Buffer.from('name\n' + 'lighthouse keeper\n'.repeat(58_000));
    const server = cleanup.add(
      await startHttpsServer('127.0.0.2', { cert: certificates.cert, key: certificates.key }, (_request, reply) => {
        reply.writeHead(200, { 'Content-Type': 'text/csv' });
        reply.on('close', () => (ended = true));
        const pump = () => {
          while (sent < total && !ended) {
            sent += block.length;
            if (!reply.write(block)) return void reply.once('drain', pump);
          }
          reply.end();
        };
        pump();
      }),
    );
    const url = `${server.url}/lighthouses.csv`;
    await browser.$('#tab-insert').click();
    const field = browser.$('#insert-url-input');
    await field.setValue(url);
    await waitFor('the typed URL', async () => ((await field.getValue()) === url ? true : undefined));
    await browser.$('button=Import URL').click();
    const message = await waitFor(
      'the insert view to show a failure',
      async () => {
        const alert = browser.$('.insert-result-column .error-message');
        return (await alert.isExisting()) ? alert.getText() : undefined;
      },
      150_000,
    ).catch((e: Error) => {
      throw new Error(`${e.message} (the server sent ${sent} bytes; connection ended: ${ended})`);
    });
    expect(message).toBe(`reply body larger than the limit of ${LIMIT_TEXT} for url (${url})`);
    // The native side stopped reading: the server's connection ended long before the whole reply.
    await waitFor('the download to end', () => (ended ? true : undefined));
    expect(sent).toBeLessThan(total / 2);
    // The window still answers: another view opens at once.
    await browser.$('#tab-overview').click();
    await waitFor('the Overview tab', async () => ((await browser.$('#tab-overview').getAttribute('aria-selected')) === 'true' ? true : undefined), 5_000);
    expect(await browser.$('button=Import URL').isExisting()).toBe(false);
  }, 240_000);
});

describe('large replies through the shell\'s scheme', () => {
  // Above the size from which the shell hands a body apart from the record (1 MiB).
  const row = 'lighthouse keeper é 🗼\n';
  const large = 'name\n' + row.repeat(Math.ceil((24 << 20) / Buffer.byteLength(row)));
  const largeBytes = Buffer.byteLength(large);

  async function serve(body: string): Promise<string> {
    const server = cleanup.add(
      await startHttpsServer('127.0.0.2', { cert: certificates.cert, key: certificates.key }, (_request, reply) => {
        reply.writeHead(200, { 'Content-Type': 'text/csv; charset=utf-8', 'Content-Length': Buffer.byteLength(body) });
        reply.end(body);
      }),
    );
    return `${server.url}/lighthouses.csv`;
  }

  test('a large body arrives whole from the address in the record, which reads once and cannot be guessed', async () => {
    const url = await serve(large);
    const outcome = await browser.executeAsync((address: string, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      const read = (body_url: string) =>
        fetch(body_url, { cache: 'no-store' }).then(
          async (reply) => {
            const bytes = await reply.arrayBuffer();
            const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
            return { status: reply.status, bytes: bytes.byteLength, digest };
          },
          (e: unknown) => ({ failed: String(e) }),
        );
      (async () => {
        const record = (await ipc.invoke('native_http_fetch', { request: { url: address, method: 'GET', headers: {} } })) as Record<string, unknown>;
        const body_url = String(record.body_url);
        const first = await read(body_url);
        const again = await read(body_url);
        const forged = await read(body_url.replace(/[0-9a-f]{64}$/, (key) => [...key].reverse().join('')));
        return { keys: Object.keys(record).sort(), status: record.status, body_url, first, again, forged };
      })().then(done, (e: unknown) => done({ rejected: String(e) }));
    }, url);
    expect(outcome).toEqual({
      keys: ['body_url', 'headers', 'ok', 'status', 'statusText'],
      status: 200,
      body_url: expect.stringMatching(/^kestrin:\/\/localhost\/reply-body\/[0-9a-f]{64}$/),
      first: { status: 200, bytes: largeBytes, digest: createHash('sha256').update(large).digest('hex') },
      again: { failed: expect.any(String) },
      forged: { failed: expect.any(String) },
    });
  }, 120_000);

  test('an import of a large CSV from an HTTPS address reads it whole through the page\'s transport', async () => {
    // Few long rows: above the size that goes through the scheme, small enough for the editor to show.
    const rows = Array.from({ length: 600 }, (_, i) => `keeper ${i} ${'é🗼'.repeat(700)}`);
    const csv = ['name', ...rows].join('\n');
    expect(Buffer.byteLength(csv)).toBeGreaterThan(2 << 20);
    const url = await serve(csv);
    await browser.$('#tab-insert').click();
    const field = browser.$('#insert-url-input');
    await field.setValue(url);
    await waitFor('the typed URL', async () => ((await field.getValue()) === url ? true : undefined));
    await browser.$('button=Import URL').click();
    await waitFor('the imported file\'s name', async () => {
      const name = browser.$('.file-name');
      return (await name.isExisting()) && (await name.getText()) === 'URL: lighthouses.csv' ? true : undefined;
    }, 120_000);
    const imported = await browser.execute(() => {
      type View = { state: { doc: { toString(): string } } };
      const content = document.querySelector('.cm-content[aria-label="JSON editor"]') as unknown as { cmTile?: { root?: { view?: View } } } | null;
      return content?.cmTile?.root?.view?.state.doc.toString() ?? '(no editor)';
    });
    expect((JSON.parse(imported) as { name: string }[]).map((r) => r.name)).toEqual(rows);
  }, 180_000);

  test('a body the page did not read is gone once the page reloads', async () => {
    const url = await serve(large);
    const body_url = await browser.executeAsync((address: string, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      (window as unknown as { before_reload: boolean }).before_reload = true;
      ipc.invoke('native_http_fetch', { request: { url: address, method: 'GET', headers: {} } }).then(
        (record) => done((record as { body_url?: string }).body_url),
        (e: unknown) => done(String(e)),
      );
    }, url);
    expect(body_url).toMatch(/^kestrin:\/\/localhost\/reply-body\/[0-9a-f]{64}$/);
    await browser.execute(() => location.reload());
    // A probe that runs while the old page unloads gets no answer; the next one asks the new page.
    await waitFor('the reloaded page', async () =>
      (await browser.execute(() => document.readyState === 'complete' && !('before_reload' in window)).catch(() => false)) ? true : undefined,
    );
    const outcome = await browser.executeAsync((address: string, done: (outcome: unknown) => void) => {
      fetch(address, { cache: 'no-store' }).then(
        (reply) => done({ status: reply.status }),
        (e: unknown) => done({ failed: String(e) }),
      );
    }, body_url as string);
    expect(outcome).toEqual({ failed: expect.any(String) });
    await waitFor('the connection form', async () => ((await browser.$('#connection-uri').isExisting()) ? true : undefined));
  }, 120_000);
});

describe('bridge', () => {
  async function invoke(command: string): Promise<unknown> {
    return browser.executeAsync((name: string, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      ipc.invoke(name, {}).then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    }, command);
  }

  test('is a frozen object on the page', async () => {
    expect(
      await browser.execute(() => {
        const ipc = (window as unknown as { __KESTRIN_IPC__?: object }).__KESTRIN_IPC__;
        return { frozen: ipc !== undefined && Object.isFrozen(ipc), invoke: typeof (ipc as { invoke?: unknown } | undefined)?.invoke };
      }),
    ).toEqual({ frozen: true, invoke: 'function' });
  });

  test('rejects an unknown command by its name', async () => {
    expect(await invoke('nope')).toEqual({ rejected: 'Command nope not found' });
    expect(await invoke('Native_http_fetch')).toEqual({ rejected: 'Command Native_http_fetch not found' });
    expect(await invoke('native_http_fetch ')).toEqual({ rejected: 'Command native_http_fetch  not found' });
  });

  test('the test CA is trusted only for 127.0.0.2', async () => {
    const outside = cleanup.add(
      await startHttpsServer('127.0.0.3', { cert: certificates.outsideCert, key: certificates.outsideKey }, (_request, reply) => reply.end('served')),
    );
    const outcome = await browser.executeAsync((url: string, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      ipc.invoke('native_http_fetch', { request: { url, method: 'GET', headers: {} } }).then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    }, `${outside.url}/`);
    expect(outcome).toEqual({
      value: { ok: false, status: 0, statusText: '', headers: {}, body: '', error: expect.stringMatching(/^certificate not trusted: .+ for url \(/) },
    });
    expect((outcome as { value: { error: string } }).value.error.endsWith(` for url (${outside.url}/)`)).toBe(true);
  });

  test('answers native_http_fetch with the reply record', async () => {
    const outcome = await browser.executeAsync((url: string, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      ipc.invoke('native_http_fetch', { request: { url, method: 'GET', headers: {} } }).then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    }, 'http://127.0.0.1:1/');
    // Nothing listens on port 1: a failure record, not a rejection.
    expect(outcome).toMatchObject({ value: { ok: false, status: 0, statusText: '', headers: {}, body: '', error: expect.any(String) } });
  });
});

describe('the page and what it started', () => {
  /** Invokes a command from the page and waits for the answer. */
  function invokeFromPage(command: string, args: object): Promise<unknown> {
    return browser.executeAsync((name: string, given: object, done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      ipc.invoke(name, given).then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    }, command, args);
  }

  async function backOnTheStartPage(): Promise<void> {
    await waitFor('the connection form', async () => ((await browser.$('#connection-uri').isExisting()) ? true : undefined), 60_000);
  }

  test('a reload cancels the native requests the page had running', async () => {
    let closed = 0;
    let received = 0;
    const silent = cleanup.add(
      await startHttpsServer('127.0.0.2', { cert: certificates.cert, key: certificates.key }, (request) => {
        // Accepts and never answers; counts the connections the program closes.
        received += 1;
        request.socket.on('close', () => (closed += 1));
      }),
    );
    // Started from the page and left running (no id, so the page itself could not cancel them).
    await browser.execute((url: string) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      for (const path of ['/a', '/b']) void ipc.invoke('native_http_fetch', { request: { url: url + path, method: 'GET', headers: {} } }).catch(() => {});
    }, silent.url);
    await waitFor('both requests at the server', () => (received === 2 ? true : undefined));
    expect(closed).toBe(0);
    await browser.refresh();
    await waitFor('both connections closed by the program', () => (closed === 2 ? true : undefined));
    await backOnTheStartPage();
  });

  test('scripts run only from the program itself, and the bridge answers only the top frame', async () => {
    // An inline script (as an injection would add) is refused by the page's content security policy.
    const inline = await browser.executeAsync((done: (outcome: unknown) => void) => {
      const violations: string[] = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
      const script = document.createElement('script');
      script.textContent = 'window.__INLINE_RAN__ = true;';
      document.head.append(script);
      setTimeout(() => done({ ran: (window as unknown as { __INLINE_RAN__?: boolean }).__INLINE_RAN__ === true, violations }), 100);
    });
    expect(inline).toEqual({ ran: false, violations: [expect.stringMatching(/^script-src/)] });

    // A frame of the page reaches WebKit's message handler, but not the bridge.
    await browser.execute(() => {
      const frame = document.createElement('iframe');
      frame.id = 'foreign-frame';
      frame.srcdoc = '<p>frame</p>';
      document.body.append(frame);
    });
    const frame = await browser.$('#foreign-frame');
    await waitFor('the frame', async () => ((await frame.isExisting()) ? true : undefined));
    await browser.switchFrame(frame);
    const fromFrame = await browser.executeAsync((done: (outcome: unknown) => void) => {
      const handlers = (window as unknown as { webkit?: { messageHandlers?: Record<string, { postMessage(m: object): Promise<unknown> }> } }).webkit?.messageHandlers;
      if (!handlers?.kestrin) return done({ unreachable: true });
      handlers.kestrin.postMessage({ command: 'native_http_cancel', args: { id: 'x' } }).then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    });
    await browser.switchFrame(null);
    expect([{ unreachable: true }, { rejected: "The command bridge answers only the top frame of the shell's own pages" }]).toContainEqual(fromFrame);
    // The page's own bridge still works.
    expect(await invokeFromPage('native_http_cancel', { id: 'x' })).toEqual({ value: null });
  });

});

describe('export through the save dialog', () => {
  test('saves the exported collection to the file chosen in the dialog, under the offered name', async () => {
    const sandbox = cleanup.add(await startSandbox({ demo: true }));
    await connectTo(sandbox.url, DEMO);
    await openInRail('Article');
    await browser.$('#tab-objects').click();
    await browser.$('select[aria-label="Export scope"]').selectByAttribute('value', 'collection');
    await browser.$('select[aria-label="Export format"]').selectByAttribute('value', 'jsonl');
    await browser.$('button=Export').click();
    const notice = await waitFor('the export notice', async () => {
      const element = browser.$('.export-notice');
      return (await element.isExisting()) ? element.getText() : undefined;
    }, 60_000);

    const reply = await fetch(`${sandbox.url}/v1/objects?class=Article&limit=1000&include=vector`);
    const { objects } = (await reply.json()) as { objects: { id: string }[] };
    expect(objects.length).toBeGreaterThan(0);
    expect(notice).toBe(`Exported ${objects.length} objects to Article.jsonl.`);
    // Written piece by piece under the name the dialog offered, with no temporary left beside it.
    expect(readdirSync(savedDir)).toEqual(['Article.jsonl']);
    const lines = readFileSync(path.join(savedDir, 'Article.jsonl'), 'utf8').split('\n');
    expect(lines.pop()).toBe('');
    const byId = (a: { id: string }, b: { id: string }) => a.id.localeCompare(b.id);
    // Each line is an object as the listing gives it, with its vector.
    expect(lines.map((line) => JSON.parse(line)).sort(byId)).toEqual(objects.sort(byId));
  });
});

describe('a save sent in pieces', () => {
  test('the pieces the page sends become the chosen file only when it finishes', async () => {
    const piece = (n: number) => `${JSON.stringify({ n, text: 'ä€😀'.repeat(1000) })}\n`;
    const outcome = await browser.executeAsync((pieces: string[], done: (outcome: unknown) => void) => {
      const ipc = (window as unknown as { __KESTRIN_IPC__: { invoke(c: string, a: object): Promise<unknown> } }).__KESTRIN_IPC__;
      void (async () => {
        const begun = (await ipc.invoke('native_save_begin', { name: 'Pieces.jsonl' })) as { id: string };
        for (const chunk of pieces) await ipc.invoke('native_save_append', { id: begun.id, chunk });
        return ipc.invoke('native_save_finish', { id: begun.id });
      })().then(
        (value) => done({ value }),
        (e: unknown) => done({ rejected: e instanceof Error ? e.message : String(e) }),
      );
    }, [piece(1), piece(2), piece(3)]);
    expect(outcome).toEqual({ value: 'saved' });
    expect(readFileSync(path.join(savedDir, 'Pieces.jsonl'), 'utf8')).toBe(piece(1) + piece(2) + piece(3));
    expect(readdirSync(savedDir).filter((name) => name.startsWith('.'))).toEqual([]);  // no temporary left
  });
});

// Last, in a window of its own: WebDriver ends its session when the page's process dies, so this window is
// watched through what the test build prints and through its processes.
describe('a web process that ends', () => {
  test('the window shows why, in a new web process, instead of staying blank', async () => {
    const own = await startDesktopShell(display);
    try {
      await waitFor('the connection form', async () => ((await own.browser.$('#connection-uri').isExisting()) ? true : undefined));
      const before = own.webProcesses();
      expect(before.length).toBeGreaterThan(0);
      for (const pid of before) process.kill(pid, 'SIGKILL');
      await waitFor('the stopped page', () => (own.output.text.includes('page-stopped: its process crashed') ? true : undefined), 60_000);
      // The message is a page of its own, drawn by a new web process; the window stays open.
      await waitFor('a new web process', () => (own.webProcesses().some((pid) => !before.includes(pid)) ? true : undefined), 60_000);
      expect(nativeWindows('Kestrin DB').length).toBeGreaterThan(0);
    } finally {
      await own.close().catch(() => {});  // its session is gone with the page
    }
  });
});
