// The Tenants view against the real Weaviate server, with the flows the sandbox suite runs: the demo's
// multi-tenant "Ticket" (three tenants, one inactive) is made over REST, as the fixtures of this suite are.
import { afterAll, beforeAll, beforeEach, test } from 'vitest';
import { demoCollections } from '../../sandbox/src/demo.js';
import { loadDemoCollection } from '../../scripts/weaviate-server.js';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import {
  expectActionErrors,
  expectAddAndInsert,
  expectChooserActivates,
  expectDeactivateAndActivate,
  expectDelete,
  expectDeleteGone,
  expectManyTenants,
  expectTenantTable,
  makeManyTenants,
} from '../tenant_flows.js';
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

test.each([
  ['the table, its filters and orders', expectTenantTable],
  ['adding a tenant and inserting into it', expectAddAndInsert],
  ['deactivating and activating a tenant', expectDeactivateAndActivate],
  ['deleting a tenant', expectDelete],
  ['deleting a tenant already gone', expectDeleteGone],
  ['the chooser activating an inactive tenant', expectChooserActivates],
])('%s', async (_, flow) => {
  const { page, expectQuiet } = await openTicket();
  await flow(page, real.url);
  expectQuiet();
  await page.close();
});

test("the server's refusals show in its words", async () => {
  const { page, expectQuiet } = await openTicket();
  await expectActionErrors(page, real.url);
  expectQuiet(/422/);
  await page.close();
});

test('10,000 tenants are listed, drawn in view only, and filtered', async () => {
  await makeManyTenants(real.url, 10_000);
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  await connectLocal(page, real.url);
  await expectManyTenants(page);
  expectQuiet();
  await page.close();
}, 300_000);
