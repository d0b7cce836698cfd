// The connection form against the sandbox over real HTTP: what goes over the wire, and what
// the form shows for each way a connect can end.

import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Cleanup, lastRequestSeq, launchBrowser, resetSandbox, sandboxRequests, serveUi, startSandbox, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { connect, connectLocal, errorLine, openWorkbench, railNames, setEndpoint, useCluster } from './workbench.js';

const KEY = 'cluster-key';
const DEMO = ['Article', 'Movie', 'Product', 'Recipe', 'Ticket'];
/** Headers the browser itself adds; everything else on a request came from the workbench. */
const BROWSER_HEADERS = /^(host|connection|user-agent|accept|accept-encoding|accept-language|origin|referer|sec-.*|pragma|cache-control)$/;

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;
let secured: Sandbox;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  sandbox = cleanup.add(await startSandbox({ demo: true }));
  secured = cleanup.add(await startSandbox({ demo: true, apiKeys: [KEY] }));
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await resetSandbox(sandbox);
  await resetSandbox(secured);
});

async function workbenchHeaders(target: Sandbox, since: number) {
  const requests = (await sandboxRequests(target, since)).filter((r) => r.method === 'GET' && r.path === '/v1/schema');
  expect(requests).toHaveLength(1);
  return Object.fromEntries(requests[0]!.rawHeaders.filter(([name]) => !BROWSER_HEADERS.test(name.toLowerCase())));
}

describe('connect', () => {
  test('a local connect lists the demo collections and sends only the provider headers', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await page.getByLabel('API Key', { exact: true }).waitFor({ state: 'detached' });
    await page.getByRole('radio', { name: 'Cluster' }).check();
    await page.getByLabel('API Key', { exact: true }).fill('typed-but-local');
    await page.getByRole('radio', { name: 'Local' }).check();
    await page.getByLabel('OpenAI API Key', { exact: true }).fill(' sk-test ');
    await page.getByRole('textbox', { name: 'OpenAI Base URL (optional)' }).fill('https://proxy.example/v1/');
    const since = await lastRequestSeq(sandbox);
    await connectLocal(page, sandbox.url);
    expect(await railNames(page)).toEqual(DEMO);
    await expect.poll(() => page.getByRole('status').textContent()).toBe('Connected');
    expect(await page.getByRole('heading', { name: /^Collections/ }).textContent()).toBe('Collections (5)');
    expect(await workbenchHeaders(sandbox, since)).toEqual({ 'X-OpenAI-Api-Key': 'sk-test', 'X-OpenAI-Baseurl': 'https://proxy.example/v1' });
    expectQuiet();
    await page.close();
  });

  test('a cluster connect sends the key as bearer and API-key headers; without the key it stops before sending', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await setEndpoint(page, secured.url);
    await page.getByRole('radio', { name: 'Cluster' }).check();
    const since = await lastRequestSeq(secured);
    await connect(page);
    expect(await errorLine(page)).toBe('API key is required for Cluster connection type.');
    expect(await sandboxRequests(secured, since)).toEqual([]);

    await useCluster(page, ` ${KEY} `);
    await connect(page);
    expect(await railNames(page)).toEqual(DEMO);
    expect(await page.locator('.connection-panel .error-message').count()).toBe(0);
    expect(await workbenchHeaders(secured, since)).toEqual({ Authorization: `Bearer ${KEY}`, 'X-Weaviate-Api-Key': KEY });

    await useCluster(page, 'wrong-key');
    await connect(page);
    // The status, then the server's own words.
    expect(await errorLine(page)).toBe('Weaviate returned 401 Unauthorized: unauthorized: invalid api key');
    expect(await railNames(page)).toEqual([]);
    await expect.poll(() => page.getByRole('status').textContent()).toBe('Offline');
    expectQuiet(/401/);
    await page.close();
  });

  test.each([
    ['abc.c0.europe-west3.gc', 'Cluster endpoint looks incomplete. Did you mean ...gcp.weaviate.cloud?'],
    ['https://<cluster-id>.c0.<region>.gcp.weaviate.cloud', 'You are using the example host. Replace it with your real cluster REST host from Weaviate Cloud.'],
    ['https://console.weaviate.cloud', 'Use your cluster REST endpoint host, not console.weaviate.cloud.'],
    ['myhost:8080', 'Cluster host must be a valid hostname, IP address, or Weaviate Cloud endpoint.'],
  ])('the cluster check refuses %s', async (endpoint, message) => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    await setEndpoint(page, endpoint);
    await useCluster(page, KEY);
    await connect(page);
    expect(await errorLine(page)).toBe(message);
    // The form keeps what was typed.
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(endpoint);
    expectQuiet();
    await page.close();
  });

  test('failures are worded in the form: refused, 404 (local and cluster), a body that is not JSON', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    const closed = await startSandbox();
    const refusedUrl = closed.url;
    await closed.close();
    await connectLocal(page, refusedUrl);
    expect(await errorLine(page)).toBe('Failed to fetch. Check local endpoint and whether Weaviate is running.');

    const fault = (body: object) => fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify(body) });
    await fault({ method: 'GET', path: '/v1/schema', status: 404, reason: 'Not Found' });
    await connectLocal(page, sandbox.url);
    expect(await errorLine(page)).toBe('Weaviate returned 404 Not Found');

    await fault({ method: 'GET', path: '/v1/schema', status: 404, reason: 'Not Found' });
    await useCluster(page, KEY);
    await connect(page);
    expect(await errorLine(page)).toBe(
      'Weaviate returned 404 Not Found. This usually means the cluster endpoint is incorrect. Use your cluster REST host (example: https://<cluster-id>.c0.<region>.gcp.weaviate.cloud), not the console URL.',
    );

    await page.getByRole('radio', { name: 'Local' }).check();
    await fault({ method: 'GET', path: '/v1/schema', status: 200, body: '<html>maintenance</html>', contentType: 'text/html' });
    await connect(page);
    expect(await errorLine(page)).toMatch(/JSON/);
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(sandbox.url);

    await connect(page);
    expect(await railNames(page)).toEqual(DEMO);
    expectQuiet(/ERR_CONNECTION_REFUSED|404/);
    await page.close();
  });

  test('schema replies of the wrong shape give a clear message; odd members show what they can', async () => {
    const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
    const serve = (body: string) =>
      fetch(`${sandbox.url}/__sandbox/faults`, { method: 'POST', body: JSON.stringify({ method: 'GET', path: '/v1/schema', status: 200, body, contentType: 'application/json' }) });
    for (const [body, message] of [
      ['[1,2,3]', 'Unexpected reply from Weaviate: the schema is not a JSON object.'],
      ['"text"', 'Unexpected reply from Weaviate: the schema is not a JSON object.'],
      ['{"classes":{"not":"a list"}}', 'Unexpected reply from Weaviate: the schema\'s "classes" is not a list.'],
      ['{"classes":[null,7]}', 'Unexpected reply from Weaviate: schema class 1 is not a JSON object.'],
      ['{"classes":[{"properties":"odd"}]}', 'Unexpected reply from Weaviate: schema class 1 has no name.'],
    ]) {
      await serve(body!);
      await connectLocal(page, sandbox.url);
      expect(await errorLine(page)).toBe(message);
      expect(await page.getByRole('status').textContent()).toBe('Offline');
    }
    await serve('{"classes":[{"class":"Real","properties":[{"dataType":[5]},{"name":{"x":1}},null]},{"class":"Odd","properties":"odd"}]}');
    await connectLocal(page, sandbox.url);
    expect(await page.getByRole('status').textContent()).toBe('Connected');
    expect(await railNames(page)).toEqual(['Real', 'Odd']);
    expect(await page.locator('.class-item-fields').allTextContents()).toEqual(['3 fields', '0 fields']);
    expect(await page.getByRole('textbox', { name: 'Connection URI' }).inputValue()).toBe(sandbox.url);
    expectQuiet();
    await page.close();
  });
});
