// Creating multi-tenant collections from the Insert view against the sandbox: the flows the real server
// runs too, a server too old for the automatic settings, and the import's refusals.
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { Cleanup, resetSandbox, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { tenantCreationTests } from './tenant_create_flows.js';
import { connectLocal, editorText, insertView, openWorkbench, scanAccessibility } from './workbench.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;

beforeAll(async () => ({ ui, browser, sandbox } = await startFixtures(cleanup)));
afterAll(() => cleanup.run());
beforeEach(() => resetSandbox(sandbox));

async function openConnected() {
  const opened = await openWorkbench(browser.context, ui.url);
  await connectLocal(opened.page, sandbox.url);
  return opened;
}

tenantCreationTests({ url: () => sandbox.url, openConnected });

test('the import settings are labelled for assistive technology, and rows without a tenant stop the import before it creates anything', async () => {
  const { page, expectQuiet } = await openConnected();
  await page.getByRole('tab', { name: 'Insert' }).click();
  const group = page.getByRole('group', { name: /^Multi-tenancy of a collection the import creates/ });
  await group.getByRole('checkbox', { name: 'Import into a new multi-tenant collection' }).check();
  expect((await scanAccessibility(page, '.tenancy-fields')).blocking).toEqual([]);
  await group.getByRole('textbox', { name: 'Tenant column' }).fill('customer');
  await insertView.fileInput(page).setInputFiles({ name: 'orders.csv', mimeType: 'text/csv', buffer: Buffer.from('subject,customer\na,acme\nb,\n') });
  await expect.poll(() => insertView.errorLine(page).textContent()).toBe('Row 2 names no tenant in the column customer: every row of a multi-tenant collection needs one.');
  const schema = (await (await fetch(`${sandbox.url}/v1/schema`)).json()) as { classes: { class: string }[] };
  expect(schema.classes.map((c) => c.class)).not.toContain('Orders');
  expectQuiet();
  await page.close();
});

test('a server older than the automatic settings gets multi-tenancy without them, and the view says why', async () => {
  const { page, expectQuiet } = await openWorkbench(browser.context, ui.url);
  await page.route('**/v1/meta', (route) =>
    route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*', 'content-type': 'application/json' }, body: JSON.stringify({ version: '1.25.1', modules: {} }) }),
  );
  await connectLocal(page, sandbox.url);
  await page.getByRole('tab', { name: 'Insert' }).click();
  await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Schema/Class' });
  const group = page.getByRole('group', { name: /^Multi-tenancy$/ });
  await group.getByRole('checkbox', { name: 'Multi-tenant collection' }).check();
  const creation = group.getByRole('checkbox', { name: 'Create missing tenants on insert' });
  const activation = group.getByRole('checkbox', { name: 'Activate inactive tenants on access' });
  await expect.poll(() => activation.isDisabled()).toBe(true);
  expect(await creation.isDisabled()).toBe(false);
  expect(await page.locator(`#${await activation.getAttribute('aria-describedby')}`).textContent()).toBe(
    'Activate inactive tenants on access needs Weaviate 1.25.2 or later; this server is 1.25.1.',
  );
  await creation.check();
  expect(JSON.parse(await editorText(insertView.editor(page))).multiTenancyConfig).toEqual({ enabled: true, autoTenantCreation: true });
  expectQuiet();
  await page.close();
});
