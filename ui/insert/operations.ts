// The insert editor's operations: changing the mode, resetting the template, and submitting the editor's
// document as a collection definition, one object or a batch of objects.

import { reload_schema } from '../connection/connect.ts';
import { server_part } from '../connection/server_details.ts';
import { consistency_of } from '../cluster/consistency.ts';
import { BATCH_OBJECTS_PATH, OBJECTS_PATH, SCHEMA_PATH, with_consistency } from '../database/paths.ts';
import { read_batch_results } from '../database/replies.ts';
import { cancel_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import { chosen_tenant, ensure_tenants } from '../tenants/tenants.ts';
import { current_collection } from '../state/derived.ts';
import { read_json } from '../transport/json.ts';
import { insert_part, type InsertMode } from './insert_state.ts';
import { collection_name } from '../database/records.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { insert_template } from './templates.ts';
import { tenancy_support, with_editor_tenancy, type ImportTenancy, type TenancyChoice, type TenancySupport } from './multi_tenancy.ts';

export const insert_model: ViewModel = {
  holds_typed_text: true,
  reset: (wb, collection) =>
    wb.store.write(insert_part, (state) => ({
      insert_text: insert_template(state.insert_mode, collection),
      import_source_name: '',
      import_notice: '',
      insert_result: null,
      insert_error: '',
    })),
  show: (wb) => void ensure_tenants(wb),
};

export function set_insert_text(wb: Workbench, text: string): void {
  wb.store.write(insert_part, { insert_text: text });
}

export function set_import_url_text(wb: Workbench, text: string): void {
  wb.store.write(insert_part, { import_url_text: text });
}

/** Which multi-tenancy settings the connected server knows (all of them while its version is unknown). */
export const server_tenancy_support = (wb: Workbench): TenancySupport => tenancy_support(wb.store.read(server_part).server_info?.version ?? '');

/** Writes the multi-tenancy of the collection definition in the schema editor into its text. */
export function set_schema_tenancy(wb: Workbench, choice: TenancyChoice): void {
  wb.store.write(insert_part, (state) => ({ insert_text: with_editor_tenancy(state.insert_text, choice, server_tenancy_support(wb)) }));
}

/** Changes the multi-tenancy of the collection the next import creates. */
export function set_import_tenancy(wb: Workbench, change: Partial<ImportTenancy>): void {
  wb.store.write(insert_part, (state) => ({ import_tenancy: { ...state.import_tenancy, ...change } }));
}

export const OBJECT_CLASS_MESSAGE = 'Class is required for object insert. Select a class or include class in JSON.';
export const BATCH_CLASS_MESSAGE =
  'Class is required for batch insert. Select a class or use {"objects":[{"class":"...","properties":{...}}]} format.';
export const EMPTY_BATCH_MESSAGE = 'No objects to insert.';
export const NULL_DOCUMENT_MESSAGE = 'The document is null. Provide a JSON object or a list of objects.';
export const null_element_message = (position: number): string => `Batch element ${position} is null. Remove it or replace it with an object.`;

const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Present and not null, false, 0 or the empty text; objects and lists count even when empty. */
export function is_set(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
}

/** Whether a document names its class and its properties itself. */
const is_complete = (value: unknown): boolean => is_record(value) && is_set(value.class) && is_set(value.properties);

export function change_insert_mode(wb: Workbench, mode: InsertMode): void {
  const current = current_collection(session(wb));
  wb.store.write(insert_part, () => ({
    insert_mode: mode,
    insert_text: insert_template(mode, current),
    import_source_name: '',
    insert_error: '',
    insert_result: null,
  }));
}

export function reset_insert_template(wb: Workbench): void {
  const current = current_collection(session(wb));
  wb.store.write(insert_part, (state) => ({
    insert_text: insert_template(state.insert_mode, current),
    import_source_name: '',
    import_notice: '',
    insert_error: '',
    insert_result: null,
  }));
}

/** The request of a submission: where it goes and what it carries. */
export interface InsertRequest {
  path: typeof SCHEMA_PATH | typeof OBJECTS_PATH | typeof BATCH_OBJECTS_PATH;
  body: unknown;
}

/**
 * Builds the request of a mode from the editor's document; fails with the validation message, sending nothing.
 * With a tenant chosen, each object of the current collection that names no tenant goes to that tenant.
 */
export function insert_request(mode: InsertMode, document: unknown, class_name: string, tenant = ''): InsertRequest {
  if (mode === 'schema') return { path: SCHEMA_PATH, body: document };
  if (document === null) throw new Error(NULL_DOCUMENT_MESSAGE);
  const in_tenant = (object: unknown): unknown => {
    if (tenant === '' || !is_record(object) || object.tenant !== undefined || object.class !== class_name) return object;
    return { ...object, tenant };
  };
  if (mode === 'object') {
    if (is_complete(document)) return { path: OBJECTS_PATH, body: in_tenant(document) };
    if (class_name === '') throw new Error(OBJECT_CLASS_MESSAGE);
    return { path: OBJECTS_PATH, body: in_tenant({ class: class_name, properties: document }) };
  }
  if (is_record(document) && Array.isArray(document.objects)) {
    const position = document.objects.indexOf(null);
    if (position >= 0) throw new Error(null_element_message(position + 1));
    return { path: BATCH_OBJECTS_PATH, body: { objects: document.objects.map(in_tenant) } };
  }
  const elements = Array.isArray(document) ? document : [document];
  if (elements.length === 0) throw new Error(EMPTY_BATCH_MESSAGE);
  const objects = elements.map((element, i) => {
    if (element === null) throw new Error(null_element_message(i + 1));
    if (is_complete(element)) return in_tenant(element);
    if (class_name === '') throw new Error(BATCH_CLASS_MESSAGE);
    return in_tenant({ class: class_name, properties: element });
  });
  return { path: BATCH_OBJECTS_PATH, body: { objects } };
}

/**
 * Sends the editor's document according to the mode and shows the database's answer. A cancelled submission
 * shows nothing: the database may still have taken it, which the next listing shows.
 */
export function submit_insert(wb: Workbench): Promise<void> {
  const { insert_mode: mode, insert_text: text } = wb.store.read(insert_part);
  const current = current_collection(session(wb));
  const tenant = chosen_tenant(wb);
  const consistency = consistency_of(wb);
  return run_request(wb, {
    part: insert_part,
    busy: 'submitting_insert',
    error: 'insert_error',
    failure: 'Unable to insert objects',
    start: { insert_result: null },
    async work(db) {
      const document = text === '' ? {} : read_json(text);
      const request = insert_request(mode, document, current ? collection_name(current) : '', tenant);
      const reply = await db.call({ method: 'POST', path: mode === 'schema' ? request.path : with_consistency(request.path, consistency), body: request.body });
      return mode === 'batch' ? read_batch_results(read_json(await reply.text())) : { success_count: 1, failure_count: 0, errors: [] };
    },
    apply(result) {
      wb.store.write(insert_part, { insert_result: result });
      if (mode === 'schema') void reload_schema(wb);
    },
  });
}

export function cancel_insert(wb: Workbench): void {
  cancel_request(wb, insert_part, { busy: 'submitting_insert' });
}
