// The Tenants view against the real Weaviate server, with the flows the sandbox suite runs: the demo's
// multi-tenant "Ticket" (three tenants, one inactive) is made over REST, as the fixtures of this suite are.
import { afterAll, beforeAll, beforeEach, test } from 'vitest';
import { demoCollections } from '../../sandbox/src/demo.js';
import { loadDemoCollection } from '../../scripts/weaviate-server.js';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { tenantFlowTests } from '../tenant_flows.js';
import { connectLocal, openWorkbench } from '../workbench.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await dropAllCollections(real.url);
  for (const collection of demoCollections().filter((c) => c.definition.class === 'Ticket')) await loadDemoCollection(real.url, collection);
});

async function openTicket() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, real.url);
  await opened.page.getByRole('button', { name: /^Ticket/ }).click();
  return opened;
}

tenantFlowTests({
  url: () => real.url,
  openTicket,
  async openConnected() {
    const opened = await openWorkbench(browser.context, ui.url);
    await connectLocal(opened.page, real.url);
    return opened;
  },
  manyTimeout: 300_000,
});
