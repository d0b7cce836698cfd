// GraphQL texts the workbench builds: the tenant argument every query of a multi-tenant collection
// carries, and the one query that counts the objects of many collections.

/** The text inside a GraphQL string: backslashes doubled first, then a backslash before each double quote. */
export function escape_graphql_text(text: string): string {
  return text.replaceAll('\\', '\\\\').replaceAll('"', '\\"');
}

/** The `tenant` argument of a query of a multi-tenant collection. */
export function tenant_field(tenant: string): string {
  return `tenant: "${escape_graphql_text(tenant)}"`;
}

/** The `tenant` argument followed by a comma and a blank, ready to lead an argument list; nothing without a tenant. */
export function tenant_argument(tenant: string): string {
  return tenant === '' ? '' : `${tenant_field(tenant)}, `;
}

/** One count the counting query asks: a collection, or one tenant of a multi-tenant collection. */
export interface CountTarget {
  collection: string;
  tenant?: string;
}

/** The alias under which the counting query answers its n-th target. */
export const count_alias = (n: number): string => `c${n}`;

/**
 * One Aggregate query counting every target under its own alias, so that a collection may appear once per
 * tenant and a failing target leaves the others' counts in the answer.
 */
export function counts_query(targets: readonly CountTarget[]): string {
  const fields = targets.map(({ collection, tenant }, n) => {
    const argument = tenant === undefined ? '' : `(${tenant_field(tenant)})`;
    return `${count_alias(n)}: ${collection}${argument} { meta { count } }`;
  });
  return `{ Aggregate { ${fields.join(' ')} } }`;
}
