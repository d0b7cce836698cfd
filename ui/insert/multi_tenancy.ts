// Multi-tenancy of a collection created from the Insert view: which settings the server knows, the
// `multiTenancyConfig` a new collection is sent with, the schema editor's document with the settings
// written into it, and the tenant each imported row goes to.

import { pretty_json, read_json } from '../transport/json.ts';
import { is_plain_object, make_row, row_names, row_properties, set_member, type ImportRow } from './rows.ts';

/** The multi-tenancy of a new collection. */
export interface TenancyChoice {
  enabled: boolean;
  /** The server creates a tenant that an insert names and that does not exist yet. */
  auto_creation: boolean;
  /** The server activates an inactive tenant that a request names. */
  auto_activation: boolean;
}

export const NO_TENANCY: TenancyChoice = { enabled: false, auto_creation: false, auto_activation: false };

/** The first releases whose servers take each setting; older ones ignore it without a word. */
export const AUTO_CREATION_SINCE = '1.25.0';
export const AUTO_ACTIVATION_SINCE = '1.25.2';

/** Whether a version ("1.25.2", "v1.39.3-rc.1") is `since` or later; an unknown (empty) version counts as recent. */
export function version_at_least(version: string, since: string): boolean {
  const numbers = (text: string) => text.replace(/^v/, '').match(/^\d+(?:\.\d+)*/)?.[0].split('.').map(Number);
  const have = numbers(version);
  if (!have) return true;
  const want = numbers(since)!;
  for (let i = 0; i < want.length; i++) {
    const a = have[i] ?? 0;
    if (a !== want[i]) return a > want[i]!;
  }
  return true;
}

/** Which automatic settings a server of `version` knows. */
export interface TenancySupport {
  auto_creation: boolean;
  auto_activation: boolean;
}

export function tenancy_support(version: string): TenancySupport {
  return { auto_creation: version_at_least(version, AUTO_CREATION_SINCE), auto_activation: version_at_least(version, AUTO_ACTIVATION_SINCE) };
}

export const unsupported_note = (setting: string, since: string, version: string): string =>
  `${setting} needs Weaviate ${since} or later; this server is ${version}.`;

/** The `multiTenancyConfig` of a new collection; the automatic settings only when multi-tenancy is on and the server knows them. */
export function tenancy_config(choice: TenancyChoice, support: TenancySupport): Record<string, boolean> {
  if (!choice.enabled) return { enabled: false };
  const config: Record<string, boolean> = { enabled: true };
  if (support.auto_creation) config.autoTenantCreation = choice.auto_creation;
  if (support.auto_activation) config.autoTenantActivation = choice.auto_activation;
  return config;
}

/** The multi-tenancy a collection definition in the schema editor asks for; none when the text is not a JSON object. */
export function editor_tenancy(text: string): TenancyChoice | null {
  let document: unknown;
  try {
    document = read_json(text);
  } catch {
    return null;
  }
  if (!is_plain_object(document)) return null;
  const config = is_plain_object(document.multiTenancyConfig) ? document.multiTenancyConfig : {};
  return { enabled: config.enabled === true, auto_creation: config.autoTenantCreation === true, auto_activation: config.autoTenantActivation === true };
}

/** The schema editor's text with its `multiTenancyConfig` set to the choice (left out when multi-tenancy is off); the text as it was when it is not a JSON object. */
export function with_editor_tenancy(text: string, choice: TenancyChoice, support: TenancySupport): string {
  let document: unknown;
  try {
    document = read_json(text);
  } catch {
    return text;
  }
  if (!is_plain_object(document)) return text;
  const next: Record<string, unknown> = {};
  for (const name of row_names(document)) if (name !== 'multiTenancyConfig') set_member(next, name, document[name]);
  if (choice.enabled) next.multiTenancyConfig = tenancy_config(choice, support);
  return pretty_json(next as Parameters<typeof pretty_json>[0]);
}

/** Where the tenant of each imported row comes from. */
export interface ImportTenancy extends TenancyChoice {
  source: 'column' | 'one';
  /** The field that names each row's tenant (taken out of the properties). */
  column: string;
  /** The tenant every row goes to. */
  tenant: string;
}

export const NO_IMPORT_TENANCY: ImportTenancy = { ...NO_TENANCY, source: 'column', column: 'tenant', tenant: '' };

export const NO_TENANT_COLUMN_MESSAGE = (column: string): string => `No row has the tenant column "${column}".`;
export const NO_TENANT_NAME_MESSAGE = 'Enter the tenant the rows go to.';

export const NO_ROW_TENANT_MESSAGE = (row: number, column: string): string =>
  `Row ${row.toLocaleString('en-US')} names no tenant in the column ${column}: every row of a multi-tenant collection needs one.`;

/** Why the import cannot go to a multi-tenant collection as chosen (checked before anything is created); none when it can. */
export function import_tenancy_problem(tenancy: ImportTenancy, rows: readonly ImportRow[]): string | null {
  if (!tenancy.enabled) return null;
  if (tenancy.source === 'one') return tenancy.tenant.trim() === '' ? NO_TENANT_NAME_MESSAGE : null;
  const column = tenancy.column.trim();
  if (!rows.some((row) => Object.hasOwn(row_properties(row), column))) return NO_TENANT_COLUMN_MESSAGE(column);
  return row_without_tenant(rows, tenancy, 0);
}

/**
 * Why rows (the first of them the source's row `first`, counted from 0) cannot each go to a tenant: a row
 * whose tenant column is empty or missing. The server refuses such a row, and with automatic tenant
 * creation the whole batch it is in.
 */
export function row_without_tenant(rows: readonly ImportRow[], tenancy: ImportTenancy, first: number): string | null {
  if (!tenancy.enabled || tenancy.source === 'one') return null;
  const column = tenancy.column.trim();
  const at = rows.findIndex((row) => tenant_text(row_properties(row)[column]) === '');
  return at < 0 ? null : NO_ROW_TENANT_MESSAGE(first + at + 1, column);
}

/** A tenant column's value as a tenant name (numbers read from a CSV name tenants too); empty for none. */
const tenant_text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' || typeof value === 'boolean' ? String(value) : '');

/**
 * The rows of collection `name` each naming its tenant (`{ class, tenant, properties }`), the tenant column
 * taken out of the properties (a row without one names none). The rows as they are when multi-tenancy is off.
 */
export function rows_with_tenants(rows: readonly ImportRow[], tenancy: ImportTenancy, name: string): ImportRow[] {
  if (!tenancy.enabled) return [...rows];
  const column = tenancy.column.trim();
  const one = tenancy.tenant.trim();
  return rows.map((row) => {
    const fields = row_properties(row);
    const properties: [string, unknown][] = [];
    let tenant = tenancy.source === 'one' ? one : '';
    for (const field of row_names(fields)) {
      if (tenancy.source === 'column' && field === column) tenant = tenant_text(fields[field]);
      else properties.push([field, fields[field]]);
    }
    const members: [string, unknown][] = [['class', name]];
    if (fields !== row) for (const member of row_names(row)) if (!['class', 'tenant', 'properties'].includes(member)) members.push([member, row[member]]);
    if (tenant !== '') members.push(['tenant', tenant]);
    members.push(['properties', make_row(properties)]);
    return make_row(members);
  });
}

/** The tenants the rows name, each once, in first-seen order. */
export function row_tenants(rows: readonly ImportRow[]): string[] {
  const names = new Set<string>();
  for (const row of rows) if (typeof row.tenant === 'string' && row.tenant !== '') names.add(row.tenant);
  return [...names];
}
