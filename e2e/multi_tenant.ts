// The counts and the export of multi-tenant collections, checked the same way against the sandbox and the
// real server: besides the demo's "Ticket" (12 and 8 objects in two active tenants, 5 in an inactive one),
// a collection whose tenants are all inactive and one with more active tenants than a connect counts.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { DemoCollection } from '../sandbox/src/demo.js';
import type { TenantStatus } from '../sandbox/src/model.js';
import { csvRows, exportFile } from './workbench.js';

const idOf = (collection: number, i: number) => `00000000-0000-4000-8000-${(collection * 1000 + i).toString(16).padStart(12, '0')}`;

function collection(name: string, number: number, tenants: { name: string; status: TenantStatus; objects: number }[]): DemoCollection {
  const definition = { class: name, vectorizer: 'none', multiTenancyConfig: { enabled: true }, properties: [{ name: 'title', dataType: ['text'] }] };
  let n = 0;
  const objects = tenants.flatMap((t) =>
    Array.from({ length: t.objects }, (_, i) => ({
      class: name,
      id: idOf(number, n++),
      tenant: t.name,
      properties: { title: `${t.name} ${i + 1}` },
      creationTimeUnix: 0,
      lastUpdateTimeUnix: 0,
    })),
  );
  return { definition, objects, tenants: tenants.map((t) => ({ name: t.name, activityStatus: t.status })) };
}

/** "Vault": two inactive tenants holding 3 and 2 objects. */
export const VAULT = collection('Vault', 1, [
  { name: 'old1', status: 'COLD', objects: 3 },
  { name: 'old2', status: 'COLD', objects: 2 },
]);

/** Active tenants of "Crowd": more than a connect counts (20). */
export const CROWD_TENANTS = 25;

/** "Crowd": 25 active tenants, of which the first holds 2 objects and the second 1. */
export const CROWD = collection(
  'Crowd',
  2,
  Array.from({ length: CROWD_TENANTS }, (_, i) => ({ name: `t${String(i).padStart(2, '0')}`, status: 'HOT' as const, objects: i === 0 ? 2 : i === 1 ? 1 : 0 })),
);

/** A GraphQL request the workbench sent, as the server's log holds it. */
export interface SentQuery {
  query: string;
}

/** A collection's entry in the rail. */
export const railItem = (page: Page, name: string) => page.locator('.class-item', { has: page.locator('.class-item-name', { hasText: new RegExp(`^${name}$`) }) });
export const railCount = (page: Page, name: string) => railItem(page, name).locator('.class-item-count');

const overviewCounts = (page: Page, name: string) =>
  page.locator('.overview-card', { has: page.getByRole('heading', { name, exact: true }) }).locator('.count-chip, .tenant-chip').allTextContents();

/** The count queries (GraphQL Aggregate) among the queries sent. */
export const countQueries = (sent: readonly SentQuery[]) => sent.filter((q) => q.query.includes('Aggregate'));

/**
 * After a connect with Ticket, Vault and Crowd loaded: each count says what it leaves out, in the rail and
 * on the Overview; the connect counted Ticket's active tenants only, in one request. Opening Crowd counts
 * its tenants. `sent(since)` gives the GraphQL queries the server received after mark `since`, `mark()`
 * the mark of the latest request.
 */
export async function expectTenantCounts(page: Page, sent: (since: number) => Promise<SentQuery[]>, mark: () => Promise<number>, since: number): Promise<void> {
  const ticket = '20 objects · 1 inactive tenant not counted';
  await expect.poll(() => railCount(page, 'Ticket').textContent()).toBe(ticket);
  expect(await railCount(page, 'Ticket').getAttribute('title')).toBe(`${ticket}\nacme: 12, globex: 8`);
  expect(await railCount(page, 'Vault').textContent()).toBe('2 inactive tenants not counted');
  expect(await railCount(page, 'Crowd').textContent()).toBe(`${CROWD_TENANTS} active tenants, counted when opened`);
  expect(await overviewCounts(page, 'Ticket')).toEqual([ticket, 'acme: 12', 'globex: 8']);
  expect(await overviewCounts(page, 'Vault')).toEqual(['2 inactive tenants not counted']);
  expect(await overviewCounts(page, 'Crowd')).toEqual([`${CROWD_TENANTS} active tenants, counted when opened`]);

  const onConnect = countQueries(await sent(since));
  expect(onConnect).toHaveLength(1);
  expect(onConnect[0]!.query).toContain('Ticket(tenant: "acme")');
  expect(onConnect[0]!.query).toContain('Ticket(tenant: "globex")');
  expect(onConnect[0]!.query).not.toMatch(/initech|Vault|Crowd/);

  const opened = await mark();
  await railItem(page, 'Crowd').click();
  await expect.poll(() => railCount(page, 'Crowd').textContent()).toBe('3 objects');
  const counted = countQueries(await sent(opened));
  expect(counted).toHaveLength(1);
  expect(counted[0]!.query.match(/Crowd\(tenant: "t\d\d"\)/g)).toHaveLength(CROWD_TENANTS);
  await page.getByRole('tab', { name: 'Overview' }).click();
  await expect.poll(async () => (await overviewCounts(page, 'Crowd')).length).toBe(1 + CROWD_TENANTS);
  const chips = await overviewCounts(page, 'Crowd');
  expect(chips.slice(0, 3)).toEqual(['3 objects', 't00: 2', 't01: 1']);
  expect(chips).toHaveLength(1 + CROWD_TENANTS);
}

/**
 * In the Objects view of Ticket: with no tenant chosen, the whole collection is every active tenant's
 * objects, each with its tenant; with a tenant chosen, that tenant's objects under its name.
 * `idsOf(tenant)` reads the ids a tenant holds from the server.
 */
export async function expectTenantExports(page: Page, idsOf: (tenant: string) => Promise<string[]>): Promise<void> {
  const chooser = page.getByRole('combobox', { name: 'Tenant' });
  await expect.poll(() => chooser.locator('option').allTextContents()).toContain('globex');
  const acme = (await idsOf('acme')).sort();
  const globex = (await idsOf('globex')).sort();

  const all = await exportFile(page, 'Whole collection', 'JSON Lines');
  expect([all.name, all.notice]).toEqual(['Ticket.jsonl', 'Exported 20 objects from 2 tenants to Ticket.jsonl; 1 inactive tenant was not exported.']);
  // Each line is an object as the listing gives it, with its tenant.
  const lines = all.text.trimEnd().split('\n').map((line) => JSON.parse(line) as { class: string; id: string; tenant: string; properties: object; creationTimeUnix: number });
  expect(lines.every((line) => line.class === 'Ticket' && typeof line.creationTimeUnix === 'number' && typeof line.properties === 'object')).toBe(true);
  expect(lines.filter((l) => l.tenant === 'acme').map((l) => l.id).sort()).toEqual(acme);
  expect(lines.filter((l) => l.tenant === 'globex').map((l) => l.id).sort()).toEqual(globex);

  const csv = await exportFile(page, 'Whole collection', 'CSV');
  const rows = csvRows(csv.text);
  expect(rows[0]).toEqual(['id', 'tenant', 'subject', 'status', 'priority']);
  expect(rows.slice(1).map(([id, tenant]) => `${tenant} ${id}`).sort()).toEqual([...acme.map((id) => `acme ${id}`), ...globex.map((id) => `globex ${id}`)].sort());

  await chooser.selectOption('globex');
  await expect.poll(() => page.locator('.object-card').count()).toBe(globex.length);
  const one = await exportFile(page, 'Whole collection', 'JSON Lines');
  expect([one.name, one.notice]).toEqual(['Ticket-globex.jsonl', 'Exported 8 objects to Ticket-globex.jsonl.']);
  const oneLines = one.text.trimEnd().split('\n').map((line) => JSON.parse(line) as { id: string; tenant: string });
  expect(oneLines.every((line) => line.tenant === 'globex')).toBe(true);
  expect(oneLines.map((l) => l.id).sort()).toEqual(globex);
  const shown = await exportFile(page, 'Current result', 'CSV');
  expect([shown.name, shown.notice]).toEqual(['Ticket-globex.csv', 'Exported 8 objects to Ticket-globex.csv.']);
  expect(csvRows(shown.text).slice(1).map(([id]) => id).sort()).toEqual(globex);
}

/** In the Objects view of Vault: there is no tenant to export, and no file is written. */
export async function expectNothingToExport(page: Page): Promise<void> {
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.getByRole('combobox', { name: 'Export scope' }).selectOption('Whole collection');
  await page.getByRole('button', { name: 'Export', exact: true }).click();
  await expect.poll(() => page.locator('.export-notice').textContent()).toBe('Export failed, no file was written: Vault has no active tenant to export.');
  expect(downloads).toBe(0);
}
