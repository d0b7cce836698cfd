// The Tenants view's flows, checked the same way against the sandbox and the real server: each starts on
// the demo's "Ticket" (acme with 12 objects and globex with 8, both active; initech with 5, inactive)
// and reads what the server holds over REST.
import type { Page } from 'playwright-core';
import { expect, test } from 'vitest';
import { fillEditor, insertView, type OpenPage } from './workbench.js';

/** The rows the table draws, each as [name, status, objects]. */
export function tableRows(page: Page): Promise<string[][]> {
  return page
    .locator('.tenant-table tbody tr:not(.table-spacer)')
    .evaluateAll((rows) => rows.map((row) => [...row.querySelectorAll('td')].slice(1).map((cell) => cell.textContent ?? '')));
}

const summary = (page: Page) => page.locator('.tenant-summary').textContent();
const alert = (page: Page) => page.locator('.tenants-view > .error-message').allTextContents();
const notice = (page: Page) => page.locator('.tenant-notice').textContent();
const confirmation = (page: Page) => page.getByRole('alertdialog', { name: 'Confirm the action' });

/** The ids of a tenant's objects on the server, or the status of the refusal. */
export async function serverObjects(url: string, tenant: string, collection = 'Ticket'): Promise<string[] | number> {
  const reply = await fetch(`${url}/v1/objects?class=${collection}&tenant=${tenant}&limit=100`);
  if (!reply.ok) return reply.status;
  return ((await reply.json()) as { objects: { id: string }[] }).objects.map((o) => o.id).sort();
}

/** The tenants on the server, by name, with their status. */
export async function serverTenants(url: string, collection = 'Ticket'): Promise<Record<string, string>> {
  const reply = await fetch(`${url}/v1/schema/${collection}/tenants`);
  const list = (await reply.json()) as { name: string; activityStatus: string }[];
  return Object.fromEntries(list.map((t) => [t.name, t.activityStatus]));
}

/** Selects exactly the tenants named (unselecting every row shown first), then asks for an action and confirms it. */
async function act(page: Page, names: string[], action: string, question: string | RegExp): Promise<void> {
  const all = page.getByRole('checkbox', { name: 'Select all shown' });
  await all.check();
  await all.uncheck();
  for (const name of names) await page.getByRole('checkbox', { name: `Select ${name}`, exact: true }).check();
  await page.getByRole('group', { name: 'Actions on the selected tenants' }).getByRole('button', { name: action, exact: true }).click();
  await expect.poll(() => confirmation(page).locator('p').textContent()).toMatch(question);
  await confirmation(page).getByRole('button', { name: 'Confirm' }).click();
  await expect.poll(() => confirmation(page).count()).toBe(0);
}

/** The table of Ticket's tenants, its filters and orders; the offload action says why it is missing. */
export async function expectTenantTable(page: Page): Promise<void> {
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toEqual([
    ['acme', 'ACTIVE', '12'],
    ['globex', 'ACTIVE', '8'],
    ['initech', 'INACTIVE', 'Inactive: activate to count'],
  ]);
  expect(await summary(page)).toBe('3 of 3 tenants shown · 0 selected');
  await page.getByRole('combobox', { name: 'Sort' }).selectOption({ label: 'Name, Z to A' });
  expect((await tableRows(page)).map(([name]) => name)).toEqual(['initech', 'globex', 'acme']);
  await page.getByRole('combobox', { name: 'Status' }).selectOption({ label: 'Inactive' });
  expect((await tableRows(page)).map(([name]) => name)).toEqual(['initech']);
  await page.getByRole('combobox', { name: 'Status' }).selectOption({ label: 'All statuses' });
  await page.getByRole('searchbox', { name: 'Filter tenants' }).fill('OB');
  expect((await tableRows(page)).map(([name]) => name)).toEqual(['globex']);
  expect(await summary(page)).toBe('1 of 3 tenants shown · 0 selected');
  await page.getByRole('searchbox', { name: 'Filter tenants' }).fill('');
  await page.getByRole('combobox', { name: 'Sort' }).selectOption({ label: 'Name, A to Z' });

  const offload = page.getByRole('button', { name: 'Offload', exact: true });
  await page.getByRole('checkbox', { name: 'Select acme', exact: true }).check();
  expect(await offload.isDisabled()).toBe(true);
  expect(await offload.getAttribute('title')).toBe('Offloading needs the offload-s3 module, which this server does not have enabled.');
  expect(await page.getByRole('button', { name: 'Deactivate', exact: true }).isDisabled()).toBe(false);
  await page.getByRole('checkbox', { name: 'Select acme', exact: true }).uncheck();
}

/** Adds a tenant from the view, inserts into it from the Insert view, and finds the object in it on the server. */
export async function expectAddAndInsert(page: Page, url: string): Promise<void> {
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await page.getByRole('textbox', { name: /^Add tenants/ }).fill('newco');
  await page.getByRole('button', { name: 'Add tenants' }).click();
  await expect.poll(() => notice(page)).toBe('Added 1 tenant.');
  await expect.poll(() => tableRows(page)).toContainEqual(['newco', 'ACTIVE', '0']);
  expect((await serverTenants(url)).newco).toBe('HOT');

  await page.getByRole('tab', { name: 'Insert' }).click();
  await page.getByRole('combobox', { name: 'Tenant' }).selectOption('newco');
  await page.getByRole('combobox', { name: 'Mode' }).selectOption({ label: 'Batch objects' });
  await fillEditor(insertView.editor(page), '[{"subject": "first of newco", "priority": 1}]');
  await page.getByRole('button', { name: 'Insert', exact: true }).click();
  await expect.poll(() => insertView.tiles(page)).toEqual(['1', '0', '0']);
  expect(await serverObjects(url, 'newco')).toHaveLength(1);

  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toContainEqual(['newco', 'ACTIVE', '1']);
}

/** Deactivates globex (its objects cannot be read) and activates it again (they are all back). */
export async function expectDeactivateAndActivate(page: Page, url: string): Promise<void> {
  const before = await serverObjects(url, 'globex');
  expect(before).toHaveLength(8);
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toContainEqual(['globex', 'ACTIVE', '8']);
  await act(page, ['globex'], 'Deactivate', 'Deactivate 1 tenant?');
  await expect.poll(() => notice(page)).toBe('Deactivated 1 tenant.');
  await expect.poll(() => tableRows(page)).toContainEqual(['globex', 'INACTIVE', 'Inactive: activate to count']);
  expect(await serverObjects(url, 'globex')).toBe(422);

  await act(page, ['globex'], 'Activate', 'Activate 1 tenant?');
  await expect.poll(() => notice(page)).toBe('Activated 1 tenant.');
  await expect.poll(() => tableRows(page)).toContainEqual(['globex', 'ACTIVE', '8']);
  expect(await serverObjects(url, 'globex')).toEqual(before);
  expect(await alert(page)).toEqual([]);
}

/** Deletes acme: the confirmation names its objects; they are gone, globex's are untouched. */
export async function expectDelete(page: Page, url: string): Promise<void> {
  const globex = await serverObjects(url, 'globex');
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toContainEqual(['acme', 'ACTIVE', '12']);
  await act(page, ['acme'], 'Delete', 'Delete 1 tenant with 12 objects? This cannot be undone.');
  await expect.poll(() => notice(page)).toBe('Deleted 1 tenant.');
  await expect.poll(async () => (await tableRows(page)).map(([name]) => name)).toEqual(['globex', 'initech']);
  expect(Object.keys(await serverTenants(url)).sort()).toEqual(['globex', 'initech']);
  expect(await serverObjects(url, 'acme')).toBe(422);
  expect(await serverObjects(url, 'globex')).toEqual(globex);
}

/** The server's refusals: a name it does not take, a status change of a tenant gone; deleting a tenant gone removes its row. */
export async function expectActionErrors(page: Page, url: string): Promise<void> {
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toHaveLength(3);
  await page.getByRole('textbox', { name: /^Add tenants/ }).fill('fine, bad name!');
  await page.getByRole('button', { name: 'Add tenants' }).click();
  // The list is read as separate names: "bad" and "name!", of which the server refuses the second.
  await expect.poll(() => alert(page)).toEqual([
    "Weaviate returned 422 Unprocessable Entity: tenant name at index 2:  'name!' is not a valid tenant name. should only contain alphanumeric characters (a-z, A-Z, 0-9), underscore (_), and hyphen (-), with a length between 1 and 64 characters",
  ]);
  expect(await serverTenants(url)).not.toHaveProperty('fine');

  // Another client deletes initech and globex while the view still lists them.
  const gone = await fetch(`${url}/v1/schema/Ticket/tenants`, { method: 'DELETE', headers: { 'Content-Type': 'application/json' }, body: '["initech", "globex"]' });
  expect(gone.status).toBe(200);
  await act(page, ['globex'], 'Deactivate', 'Deactivate 1 tenant?');
  await expect.poll(() => alert(page)).toEqual(['Weaviate returned 422 Unprocessable Entity: updating schema: TYPE_UPDATE_TENANT: shard not found: globex']);
  await expect.poll(async () => (await tableRows(page)).map(([name]) => name)).toEqual(['acme']);

  await page.getByRole('tab', { name: 'Overview' }).click();
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(async () => (await tableRows(page)).map(([name]) => name)).toEqual(['acme']);
}

/** Deleting a tenant that another client deleted meanwhile succeeds, and its row goes. */
export async function expectDeleteGone(page: Page, url: string): Promise<void> {
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => tableRows(page)).toHaveLength(3);
  await fetch(`${url}/v1/schema/Ticket/tenants`, { method: 'DELETE', headers: { 'Content-Type': 'application/json' }, body: '["initech"]' });
  await act(page, ['initech'], 'Delete', 'Delete 1 tenant with 0 objects, and the objects of 1 tenant that are not active and cannot be counted? This cannot be undone.');
  await expect.poll(() => notice(page)).toBe('Deleted 1 tenant.');
  await expect.poll(async () => (await tableRows(page)).map(([name]) => name)).toEqual(['acme', 'globex']);
  expect(await alert(page)).toEqual([]);
}

/** In the Objects view, the chooser activates initech and lists its objects. */
export async function expectChooserActivates(page: Page, url: string): Promise<void> {
  await page.getByRole('tab', { name: 'Objects' }).click();
  const chooser = page.getByRole('combobox', { name: 'Tenant' });
  await expect.poll(() => chooser.locator('option').allTextContents()).toEqual(['Choose a tenant', 'acme', 'globex', 'initech (cold)']);
  await page.getByRole('combobox', { name: 'Inactive', exact: true }).selectOption('initech');
  await page.getByRole('button', { name: 'Activate', exact: true }).click();
  await expect.poll(() => chooser.inputValue()).toBe('initech');
  await expect.poll(() => page.locator('.object-card').count()).toBe(5);
  expect((await serverTenants(url)).initech).toBe('HOT');
  expect(await page.getByRole('combobox', { name: 'Inactive', exact: true }).count()).toBe(0);
}

/** A collection of `count` tenants "t00000"…, every tenth inactive, made over REST a thousand per request. */
export async function makeManyTenants(url: string, count: number): Promise<void> {
  const made = await fetch(`${url}/v1/schema`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ class: 'Many', vectorizer: 'none', multiTenancyConfig: { enabled: true }, properties: [{ name: 'title', dataType: ['text'] }] }),
  });
  expect(made.status).toBe(200);
  for (let from = 0; from < count; from += 1000) {
    const body = Array.from({ length: Math.min(1000, count - from) }, (_, i) => ({
      name: `t${String(from + i).padStart(5, '0')}`,
      activityStatus: (from + i) % 10 === 9 ? 'INACTIVE' : 'ACTIVE',
    }));
    const added = await fetch(`${url}/v1/schema/Many/tenants`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    expect(added.status).toBe(200);
  }
}

/** The Tenants view of "Many" (made by makeManyTenants with 10,000): every tenant listed, only the rows in view drawn, and filtered. */
export async function expectManyTenants(page: Page): Promise<void> {
  await page.getByRole('button', { name: /^Many/ }).click();
  await page.getByRole('tab', { name: 'Tenants' }).click();
  await expect.poll(() => summary(page)).toBe('10,000 of 10,000 tenants shown · 0 selected');
  expect(await page.locator('.tenant-table').getAttribute('aria-rowcount')).toBe('10001');
  const drawn = await tableRows(page);
  expect(drawn.length).toBeLessThan(60);
  expect(drawn[0]).toEqual(['t00000', 'ACTIVE', expect.stringMatching(/^(…|0)$/)]);
  await expect.poll(async () => (await tableRows(page))[0]).toEqual(['t00000', 'ACTIVE', '0']);

  await page.getByRole('searchbox', { name: 'Filter tenants' }).fill('t0999');
  await expect.poll(async () => (await tableRows(page)).map(([name]) => name)).toEqual(['t09990', 't09991', 't09992', 't09993', 't09994', 't09995', 't09996', 't09997', 't09998', 't09999']);
  await page.getByRole('combobox', { name: 'Status' }).selectOption({ label: 'Inactive' });
  expect(await tableRows(page)).toEqual([['t09999', 'INACTIVE', 'Inactive: activate to count']]);
  await page.getByRole('searchbox', { name: 'Filter tenants' }).fill('');
  await expect.poll(() => summary(page)).toBe('1,000 of 10,000 tenants shown · 0 selected');

  // Scrolled to the end, the last rows are drawn.
  await page.getByRole('combobox', { name: 'Status' }).selectOption({ label: 'All statuses' });
  await page.locator('.tenant-table-scroll').evaluate((box) => (box.scrollTop = box.scrollHeight));
  await expect.poll(async () => (await tableRows(page)).at(-1)?.[0]).toBe('t09999');
}

/** Where the shared flows run: a workbench opened on "Ticket", a fresh one connected only, and the server's address. */
export interface FlowServer {
  url(): string;
  openTicket(): Promise<OpenPage>;
  openConnected(): Promise<OpenPage>;
  /** How long the 10,000-tenant flow may take against this server. */
  manyTimeout?: number;
}

/** Registers the flows both servers run, each in a page of its own. */
export function tenantFlowTests(server: FlowServer): void {
  test.each([
    ['the table, its filters and orders', expectTenantTable],
    ['adding a tenant and inserting into it', expectAddAndInsert],
    ['deactivating and activating a tenant', expectDeactivateAndActivate],
    ['deleting a tenant', expectDelete],
    ['deleting a tenant already gone', expectDeleteGone],
    ['the chooser activating an inactive tenant', expectChooserActivates],
  ])('%s', async (_, flow) => {
    const { page, expectQuiet } = await server.openTicket();
    await flow(page, server.url());
    expectQuiet();
    await page.close();
  });

  test("the server's refusals show in its words", async () => {
    const { page, expectQuiet } = await server.openTicket();
    await expectActionErrors(page, server.url());
    expectQuiet(/422/);
    await page.close();
  });

  test('10,000 tenants are listed, drawn in view only, and filtered', async () => {
    await makeManyTenants(server.url(), 10_000);
    const { page, expectQuiet } = await server.openConnected();
    await expectManyTenants(page);
    expectQuiet();
    await page.close();
  }, server.manyTimeout);
}
