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
  const status = db.tenantsOf(cls.class).get(tenant);
  if (status === undefined) return { message: `tenant not found: ${JSON.stringify(tenant)}`, early: false };
  if (status !== 'HOT') return { message: `tenant not active: '${tenant}'`, early: true };
  return undefined;
}
