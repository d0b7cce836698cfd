// The object count texts of the rail and the Overview cards.

import type { ObjectCount } from '../state/state.ts';

const objects = (n: number): string => `${n.toLocaleString('en-US')} ${n === 1 ? 'object' : 'objects'}`;

/** "1,234 objects"; empty while unknown or when it could not be read. */
export function count_text(count: ObjectCount | undefined): string {
  return count?.total === null || count?.total === undefined ? '' : objects(count.total);
}

/** The counts of a multi-tenant collection's tenants, "acme: 12"; a tenant whose count is unknown shows none. */
export function tenant_count_texts(count: ObjectCount | undefined): string[] {
  return Object.entries(count?.tenants ?? {}).map(([tenant, n]) => (n === null ? tenant : `${tenant}: ${n.toLocaleString('en-US')}`));
}
