// Creating multi-tenant collections from the Insert view against the real Weaviate server, with the flows
// the sandbox suite runs: the schema editor's settings, and imports whose rows name their tenants.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { tenantCreationTests } from '../tenant_create_flows.js';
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
beforeEach(() => dropAllCollections(real.url));

tenantCreationTests({
  url: () => real.url,
  async openConnected() {
    const opened = await openWorkbench(browser.context, ui.url);
    await connectLocal(opened.page, real.url);
    return opened;
  },
});
