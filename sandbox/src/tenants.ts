// Tenants of multi-tenant classes: the names the server accepts, the statuses it reports, and the check
// every object request of such a class goes through.

import type { ClassDef, Database, TenantStatus } from './model.js';
import { isMultiTenant } from './model.js';

const TENANT_NAME = /^[A-Za-z0-9_-]{1,64}$/;

export function tenantNameProblem(name: string, index: number): string | undefined {
  if (TENANT_NAME.test(name)) return undefined;
  return (
    `tenant name at index ${index}:  '${name}' is not a valid tenant name. should only contain alphanumeric characters ` +
    '(a-z, A-Z, 0-9), underscore (_), and hyphen (-), with a length between 1 and 64 characters'
  );
}

/** The activity statuses a request may name. */
export const TENANT_STATUS_ENUM = ['ACTIVE', 'INACTIVE', 'OFFLOADED', 'OFFLOADING', 'ONLOADING', 'HOT', 'COLD', 'FROZEN', 'FREEZING', 'UNFREEZING'];

/** The old name of a status (the one the server works with); the new names map onto them. */
const OLD_NAMES: Readonly<Record<string, string>> = { ACTIVE: 'HOT', INACTIVE: 'COLD', OFFLOADED: 'FROZEN', OFFLOADING: 'FREEZING', ONLOADING: 'UNFREEZING' };

/** The server adds any number of tenants at once, but changes the status of at most this many per request. */
const MAX_UPDATED = 100;

/**
 * Why a request adding tenants (ADD) or changing their status (UPDATE) is refused before the class is looked
 * at, in the server's order: the number of tenants, each name, names given twice, then the statuses.
 */
export function tenantListProblem(names: readonly string[], statuses: readonly string[], operation: 'ADD' | 'UPDATE', modules: readonly string[]): string | undefined {
  if (operation === 'UPDATE' && names.length > MAX_UPDATED) {
    return `maximum number of tenants allowed to be updated simultaneously is ${MAX_UPDATED}. Please reduce the number of tenants in your request and try again`;
  }
  const seen = new Set<string>();
  for (const [i, name] of names.entries()) {
    if (name === '') return `tenant name at index ${i}: empty tenant name`;
    const problem = tenantNameProblem(name, i);
    if (problem) return problem;
    if (seen.has(name)) return `tenant name ${name} existed multiple times`;
    seen.add(name);
  }
  const invalid: string[] = [];
  for (const [i, given] of statuses.entries()) {
    const status = OLD_NAMES[given] ?? given;
    if (status === 'HOT' || status === 'COLD') continue;
    if (status === 'FROZEN' && !modules.includes('offload-s3')) return "can't offload tenants, because offload-s3 module is not enabled";
    if (status === '' && operation === 'ADD') continue;
    invalid.push(`invalid activity status '${status}' for tenant ${JSON.stringify(names[i])}`);
  }
  return invalid.length > 0 ? invalid.join(', ') : undefined;
}

/** A requested activity status in the name the server answers with; the new names are accepted too. */
export function tenantStatus(given: unknown): TenantStatus | undefined {
  if (given === 'HOT' || given === 'ACTIVE') return 'HOT';
  if (given === 'COLD' || given === 'INACTIVE') return 'COLD';
  return undefined;
}

export interface TenantProblem {
  message: string;
  /** Found by an id lookup before the import (anything but an unknown tenant): callers word it shorter. */
  early: boolean;
}

/** Why an object request of this class cannot run with this tenant (undefined: it can). */
export function tenantProblem(db: Database, cls: ClassDef, tenant: string | undefined): TenantProblem | undefined {
  const given = tenant !== undefined && tenant !== '';
  if (!isMultiTenant(cls)) {
    return given ? { message: `class ${cls.class} has multi-tenancy disabled, but request was with tenant`, early: true } : undefined;
  }
  if (!given) return { message: `class ${cls.class} has multi-tenancy enabled, but request was without tenant`, early: true };
  const tenants = db.tenantsOf(cls.class);
  const status = tenants.get(tenant);
  if (status === undefined) return { message: `tenant not found: ${JSON.stringify(tenant)}`, early: false };
  // A class that activates its tenants on access makes an inactive one active for any request naming it.
  if (status === 'COLD' && cls.multiTenancyConfig.autoTenantActivation === true) tenants.set(tenant, 'HOT');
  else if (status !== 'HOT') return { message: `tenant not active: '${tenant}'`, early: true };
  return undefined;
}

/**
 * An insert into a class that creates its tenants on insert adds the tenants its objects name (active) when
 * missing; all names are checked first, an object naming none counting as the empty name. The refusal's
 * message when one is not a tenant name (the names are checked in the order first named).
 */
export function createNamedTenants(db: Database, cls: ClassDef, named: readonly (string | undefined)[]): string | undefined {
  if (!isMultiTenant(cls) || cls.multiTenancyConfig.autoTenantCreation !== true) return undefined;
  const names = [...new Set(named.map((name) => name ?? ''))];
  for (const [i, name] of names.entries()) {
    const problem = name === '' ? `tenant name at index ${i}: empty tenant name` : tenantNameProblem(name, i);
    if (problem) return `auto-tenant: add tenants to collection ${JSON.stringify(cls.class)}: ${problem}`;
  }
  const tenants = db.tenantsOf(cls.class);
  for (const name of names) if (!tenants.has(name)) tenants.set(name, 'HOT');
  return undefined;
}

/** Why a class's multi-tenancy settings are refused: the automatic ones need multi-tenancy. */
export function multiTenancyProblem(config: { enabled: boolean; autoTenantCreation: boolean; autoTenantActivation: boolean }): string | undefined {
  if (config.enabled) return undefined;
  if (config.autoTenantCreation) return "can't enable autoTenantCreation on a non-multi-tenant class";
  if (config.autoTenantActivation) return "can't enable autoTenantActivation on a non-multi-tenant class";
  return undefined;
}
