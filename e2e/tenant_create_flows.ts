// Creating multi-tenant collections from the Insert view, checked the same way against the sandbox and the
// real server: from the schema editor, and from an import whose rows name their tenants, read back over REST.
import type { Page } from 'playwright-core';
import { expect, test } from 'vitest';
import { fillEditor, insertView, type OpenPage } from './workbench.js';
import { serverTenants } from './tenant_flows.js';

export interface CreationServer {
  url: () => string;
  openConnected: () => Promise<OpenPage>;
}

/** The subjects of a tenant's objects on the server, sorted, or the status of the refusal. */
async function serverSubjects(url: string, collection: string, tenant: string): Promise<string[] | number> {
  const reply = await fetch(`${url}/v1/objects?class=${collection}&tenant=${tenant}&limit=100`);
  if (!reply.ok) return reply.status;
  return ((await reply.json()) as { objects: { properties: { subject: string } }[] }).objects.map((o) => o.properties.subject).sort();
}

async function multiTenancyConfig(url: string, collection: string): Promise<unknown> {
  return ((await (await fetch(`${url}/v1/schema/${collection}`)).json()) as { multiTenancyConfig: unknown }).multiTenancyConfig;
}

const settings = (page: Page, legend: RegExp) => page.getByRole('group', { name: legend });

async function insertBatch(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Insert', exact: true }).click();
}

/** The schema editor's controls write multi-tenancy with automatic tenant creation into the definition; an insert naming new tenants then makes them. */
async function expectSchemaEditor(page: Page, url: string): Promise<void> {
  await page.getByRole('tab', { name: 'Insert' }).click();
  await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Schema/Class' });
  await fillEditor(insertView.editor(page), '{"class": "Helpdesk", "vectorizer": "none", "properties": [{"name": "subject", "dataType": ["text"]}]}');
  const group = settings(page, /^Multi-tenancy$/);
  const creation = group.getByRole('checkbox', { name: 'Create missing tenants on insert' });
  expect(await creation.isDisabled()).toBe(true);
  // Keyboard only: the settings are checkboxes reached and changed from the keyboard.
  await group.getByRole('checkbox', { name: 'Multi-tenant collection' }).focus();
  await page.keyboard.press('Space');
  await expect.poll(() => creation.isDisabled()).toBe(false);
  await page.keyboard.press('Tab');
  expect(await creation.evaluate((input) => input === document.activeElement)).toBe(true);
  await page.keyboard.press('Space');
  await expect.poll(() => creation.isChecked()).toBe(true);
  expect(await creation.getAttribute('aria-describedby').then((id) => page.locator(`#${id}`).textContent())).toBe(
    'The server creates a tenant that an insert names and that does not exist yet.',
  );

  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await page.getByRole('tab', { name: 'Overview', selected: true }).waitFor();
  expect(await multiTenancyConfig(url, 'Helpdesk')).toEqual({ enabled: true, autoTenantCreation: true, autoTenantActivation: false });

  await page.getByRole('button', { name: /^Helpdesk/ }).click();
  await page.getByRole('tab', { name: 'Insert' }).click();
  await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
  await fillEditor(
    insertView.editor(page),
    JSON.stringify({
      objects: [
        { class: 'Helpdesk', tenant: 'north', properties: { subject: 'printer' } },
        { class: 'Helpdesk', tenant: 'south', properties: { subject: 'login' } },
      ],
    }),
  );
  await insertBatch(page);
  await expect.poll(() => insertView.tiles(page)).toEqual(['2', '0', '0']);
  expect(await serverTenants(url, 'Helpdesk')).toEqual({ north: 'HOT', south: 'HOT' });
  expect(await serverSubjects(url, 'Helpdesk', 'north')).toEqual(['printer']);
}

const ORDERS_CSV = ['subject,customer', 'invoice late,acme', 'broken lid,globex', 'refund,acme', 'new address,initech'].join('\n');

/** An import into a new multi-tenant collection with a tenant column: each row lands in its tenant, made before the insert or by it. */
async function expectImportWithTenantColumn(page: Page, url: string, automatic: boolean): Promise<void> {
  await page.getByRole('tab', { name: 'Insert' }).click();
  await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
  const group = settings(page, /^Multi-tenancy of a collection the import creates/);
  await group.getByRole('checkbox', { name: 'Import into a new multi-tenant collection' }).check();
  await group.getByRole('radio', { name: 'From a column' }).check();
  await group.getByRole('textbox', { name: 'Tenant column' }).fill('customer');
  if (automatic) await group.getByRole('checkbox', { name: 'Create missing tenants on insert' }).check();
  await insertView.fileInput(page).setInputFiles({ name: 'orders.csv', mimeType: 'text/csv', buffer: Buffer.from(ORDERS_CSV) });
  const made = automatic ? 'The insert creates their 3 tenants.' : 'Created 3 tenants.';
  await expect.poll(() => insertView.notice(page).textContent()).toBe(`Created the multi-tenant Orders from orders.csv, each row in the tenant its column customer names. ${made}`);
  expect(await multiTenancyConfig(url, 'Orders')).toEqual({ enabled: true, autoTenantCreation: automatic, autoTenantActivation: false });
  expect(Object.keys(await serverTenants(url, 'Orders')).sort()).toEqual(automatic ? [] : ['acme', 'globex', 'initech']);

  await insertBatch(page);
  await expect.poll(() => insertView.tiles(page)).toEqual(['4', '0', '0']);
  expect(await serverTenants(url, 'Orders')).toEqual({ acme: 'HOT', globex: 'HOT', initech: 'HOT' });
  expect(await serverSubjects(url, 'Orders', 'acme')).toEqual(['invoice late', 'refund']);
  expect(await serverSubjects(url, 'Orders', 'globex')).toEqual(['broken lid']);
  expect(await serverSubjects(url, 'Orders', 'initech')).toEqual(['new address']);
  // The tenant column is no property of the collection.
  const properties = ((await (await fetch(`${url}/v1/schema/Orders`)).json()) as { properties: { name: string }[] }).properties;
  expect(properties.map((p) => p.name)).toEqual(['subject']);
}

export function tenantCreationTests(server: CreationServer): void {
  test('the schema editor creates a multi-tenant collection with automatic tenant creation', async () => {
    const { page, expectQuiet } = await server.openConnected();
    await expectSchemaEditor(page, server.url());
    expectQuiet();
    await page.close();
  });

  test.each([
    ['the import creates the tenants first', false],
    ['the insert creates the tenants', true],
  ])('an import into a new multi-tenant collection with a tenant column: %s', async (_, automatic) => {
    const { page, expectQuiet } = await server.openConnected();
    await expectImportWithTenantColumn(page, server.url(), automatic);
    expectQuiet();
    await page.close();
  });
}
