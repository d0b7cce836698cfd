// Reconciling imported rows with the schema: the collection the rows belong to (the current one, another
// loaded one, or a new one created with properties inferred from the rows), and field names rewritten
// into safe property names where needed.

import { NOT_CONNECTED_MESSAGE, send_request } from '../database/client.ts';
import { SCHEMA_PATH, tenants_path } from '../database/paths.ts';
import { request_batches, tenant_count_text } from '../tenants/tenant_rows.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { read_created_class } from '../database/replies.ts';
import { collections, current_collection } from '../state/derived.ts';
import { open_created_collection, select_collection } from '../state/navigation.ts';
import { session, type SessionState } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { server_message, status_message } from '../transport/failure.ts';
import {
  collection_fits_rows, collection_has_fields, discover_fields, DISCOVER_ROWS, field_name_map, import_collection_name, infer_properties, no_pause, rename_pairs,
  rename_rows, rename_rows_in_steps, rows_for_collection, unique_collection_name, type FieldNameMap, type Pause,
} from './inference.ts';
import { insert_part, type InsertState } from './insert_state.ts';
import { import_tenancy_problem, rows_with_tenants, tenancy_config, tenancy_support, type ImportTenancy, type TenancySupport } from './multi_tenancy.ts';
import type { ImportRow } from './rows.ts';
import { source_display_name } from './sources.ts';

/** Longest part of a refusal's text shown in the message. */
const REPLY_EXCERPT = 400;

export const NO_FIELDS_MESSAGE = 'Unable to create a collection because the import did not contain object fields.';

export interface ReconcileOutcome {
  notice: string;
  rows: ImportRow[];
  /** The map the rows were rewritten with, or none when they are kept as they are. */
  rename: FieldNameMap | null;
  /** For rows going to a new multi-tenant collection: its name and where each row's tenant comes from (`auto_creation` as the server took it). */
  tenancy?: { collection: string; choice: ImportTenancy };
}

const pairs_text = (pairs: readonly [string, string][]): string => pairs.map(([from, to]) => `${from} to ${to}`).join(', ');

/** What the reconciliation works with: the state as it was when the import started. */
export type ImportContext = Pick<InsertState, 'insert_mode'> & Pick<SessionState, 'loaded_schema' | 'selected_collection_name'>;

/** The state an import starts with. */
export function import_context(wb: Workbench): ImportContext {
  const { loaded_schema, selected_collection_name } = session(wb);
  return { loaded_schema, selected_collection_name, insert_mode: wb.store.read(insert_part).insert_mode };
}

export interface ReconcileOptions {
  /** The state as it was when the import started (default: the state now). */
  context?: ImportContext;
  pause?: Pause;
  /** Ends the import: the collection creation request is aborted. */
  signal?: AbortSignal;
  /** Members a new collection's definition has besides its properties (tenants, named vectors of a lossless source). */
  definition?: Partial<CollectionDefinition>;
  /** When on, the rows go to a new multi-tenant collection, each to its tenant. */
  tenancy?: ImportTenancy;
  /** The multi-tenancy settings the server knows (default: all). */
  support?: TenancySupport;
}

export interface CreatedCollection {
  definition: CollectionDefinition;
  rows: ImportRow[];
  pairs: [string, string][];
  /** The map the rows were rewritten with. */
  rename: FieldNameMap;
}

/** The vectorizer of a new collection: the current collection's module, else OpenAI with a provider key, else none. */
function chosen_vectorizer(current: CollectionDefinition | null, provider_api_key: string): string {
  const own = current?.vectorizer;
  if (typeof own === 'string' && own !== '' && own !== 'none') return own;
  return provider_api_key.trim() !== '' ? 'text2vec-openai' : 'none';
}

/** Creates a collection for the rows, puts it into the loaded schema and makes it current in the Insert view. */
export async function create_collection_from_import(
  wb: Workbench,
  label: string,
  rows: readonly ImportRow[],
  name: string,
  { context = import_context(wb), pause = no_pause, signal, definition: extra }: ReconcileOptions = {},
): Promise<CreatedCollection> {
  const map = field_name_map(rows);
  const renamed = await rename_rows_in_steps(rows, map, pause);
  const properties = infer_properties(renamed);
  if (properties.length === 0) throw new Error(NO_FIELDS_MESSAGE);

  const sent: CollectionDefinition = {
    class: name,
    description: `Auto-created from ${source_display_name(label)}`,
    vectorizer: chosen_vectorizer(current_collection(context), wb.provider().provider_api_key),
    properties,
    ...extra,
  };
  const connection = session(wb).connection;
  if (!connection) throw new Error(NOT_CONNECTED_MESSAGE);
  const reply = await send_request(wb, connection, { method: 'POST', path: SCHEMA_PATH, body: sent, ...(signal ? { signal } : {}) });
  const text = await reply.text().catch(() => '');
  if (!reply.ok) {
    const reason = `Unable to create ${name}: ${status_message(reply, text.trim())}`;
    // A reply in none of the server's shapes (a proxy's page) is shown in part, as it came.
    throw new Error(text.trim() === '' || server_message(text.trim()) !== null ? reason : `${reason} - ${text.trim().slice(0, REPLY_EXCERPT)}`);
  }
  const definition = read_created_class(sent, text);
  open_created_collection(wb, definition, 'insert');
  return { definition, rows: renamed, pairs: rename_pairs(map), rename: map };
}

/** Where the rows of a new multi-tenant collection go, for the import's notice. */
const tenancy_text = (tenancy: ImportTenancy): string =>
  tenancy.source === 'one' ? `every row in the tenant ${tenancy.tenant.trim()}` : `each row in the tenant its column ${tenancy.column.trim()} names`;

/** Creates a new multi-tenant collection for the rows, each row naming its tenant; fails before creating anything when the rows cannot name one. */
async function reconcile_multi_tenant(wb: Workbench, label: string, rows: ImportRow[], tenancy: ImportTenancy, options: ReconcileOptions): Promise<ReconcileOutcome> {
  const { context = import_context(wb), support = tenancy_support('') } = options;
  const problem = import_tenancy_problem(tenancy, rows);
  if (problem) throw new Error(problem);
  const name = unique_collection_name(import_collection_name(label), collections(context));
  const created = await create_collection_from_import(wb, label, rows_with_tenants(rows, tenancy, name), name, {
    ...options,
    definition: { ...options.definition, multiTenancyConfig: tenancy_config(tenancy, support) },
  });
  const created_name = collection_name(created.definition);
  const notice =
    `Created the multi-tenant ${created_name} from ${source_display_name(label)}, ${tenancy_text(tenancy)}.` +
    (created.pairs.length > 0 ? ` Renamed ${pairs_text(created.pairs)}.` : '');
  const choice = { ...tenancy, auto_creation: tenancy.auto_creation && support.auto_creation };
  return { notice, rows: rows_for_collection(created.rows, created_name), rename: created.rename, tenancy: { collection: created_name, choice } };
}

/** Adds the tenants `names` to collection `name`, a hundred per request; the sentence for the import's notice. */
export async function create_import_tenants(wb: Workbench, name: string, names: readonly string[], signal?: AbortSignal): Promise<string> {
  const connection = session(wb).connection;
  if (!connection) throw new Error(NOT_CONNECTED_MESSAGE);
  let done = 0;
  for (const batch of request_batches(names)) {
    const body = batch.map((tenant) => ({ name: tenant }));
    const reply = await send_request(wb, connection, { method: 'POST', path: tenants_path(name), body, ...(signal ? { signal } : {}) });
    const text = await reply.text().catch(() => '');
    if (!reply.ok) {
      const made = done > 0 ? ` (created ${tenant_count_text(done)} before)` : '';
      throw new Error(`Unable to create the tenants of ${name}${made}: ${status_message(reply, text.trim())}`);
    }
    done += batch.length;
  }
  return `Created ${tenant_count_text(done)}.`;
}

/** Chooses the collection the rows belong to, switching to it or creating it, and the rows to show. */
export async function reconcile_import(
  wb: Workbench,
  label: string,
  rows: ImportRow[],
  options: ReconcileOptions = {},
): Promise<ReconcileOutcome> {
  const { context = import_context(wb), pause = no_pause } = options;
  if (rows.length === 0 || context.insert_mode === 'schema') return { notice: '', rows, rename: null };
  if (options.tenancy?.enabled) return reconcile_multi_tenant(wb, label, rows, options.tenancy, options);

  const derived = import_collection_name(label);
  const map = field_name_map(rows);
  const pairs = rename_pairs(map);
  // The rewritten rows, made only when they are used; the safe names need only the rows that discovery reads.
  const rewritten = () => rename_rows_in_steps(rows, map, pause);
  const safe_names = discover_fields(rename_rows(rows.slice(0, DISCOVER_ROWS), map));
  const fits_as_is = (c: CollectionDefinition) => collection_fits_rows(c, rows);
  const fits_safe = (c: CollectionDefinition) => collection_has_fields(c, safe_names);
  const renamed_notice = ` Renamed ${pairs_text(pairs)}.`;

  const current = current_collection(context);
  if (current && (fits_as_is(current) || fits_safe(current))) {
    const name = collection_name(current);
    if (fits_as_is(current)) return { notice: '', rows: rows_for_collection(rows, name), rename: null };
    return { notice: `Renamed ${pairs_text(pairs)} to match ${name}.`, rows: rows_for_collection(await rewritten(), name), rename: map };
  }

  const loaded = collections(context);
  const target =
    loaded.find((c) => collection_name(c).toLowerCase() === derived.toLowerCase() && (fits_as_is(c) || fits_safe(c))) ??
    loaded.find(fits_as_is) ??
    loaded.find(fits_safe);
  if (target) {
    select_collection(wb, target, 'insert');
    const name = collection_name(target);
    const as_is = fits_as_is(target);
    const notice = `Using ${name} because it matches this import.${as_is ? '' : renamed_notice}`;
    return { notice, rows: rows_for_collection(as_is ? rows : await rewritten(), name), rename: as_is ? null : map };
  }

  const created = await create_collection_from_import(wb, label, rows, unique_collection_name(derived, loaded), options);
  const name = collection_name(created.definition);
  const notice =
    `Created ${name} from ${source_display_name(label)} because the selected collection schema did not match.` +
    (created.pairs.length > 0 ? ` Renamed ${pairs_text(created.pairs)}.` : '');
  return { notice, rows: rows_for_collection(created.rows, name), rename: created.rename };
}
