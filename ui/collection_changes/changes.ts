// Changing a collection after it was created: a property added, and the settings the server lets change
// (description, inverted index with BM25 and stopwords, vector index, replication, multi-tenancy) edited as
// JSON, previewed as the list of changed members, and sent with the rest of the definition unchanged. The
// server decides what may change: it refuses an immutable setting with its own message, which is shown.

import { collection_path, index_status_path, property_index_path } from '../database/paths.ts';
import { read_index_status, read_schema } from '../database/replies.ts';
import { collection_name, collection_properties, schema_collections, type CollectionDefinition, type PropertyIndexes } from '../database/records.ts';
import { run_request, type RunContext } from '../state/requests.ts';
import { add_collection } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { changes_part, EMPTY_PROPERTY, type PropertyForm } from './changes_state.ts';

/** The members of a definition the settings editor shows; the others (properties, sharding) change otherwise or never. */
export const SETTINGS_MEMBERS = ['description', 'invertedIndexConfig', 'vectorIndexConfig', 'vectorConfig', 'replicationConfig', 'multiTenancyConfig'] as const;

/** The data types a new property may have (a reference names a collection instead). */
export const DATA_TYPES = [
  'text', 'text[]', 'int', 'int[]', 'number', 'number[]', 'boolean', 'boolean[]', 'date', 'date[]', 'uuid', 'uuid[]', 'geoCoordinates', 'phoneNumber', 'blob',
];
export const TOKENIZATIONS = ['word', 'lowercase', 'whitespace', 'field', 'trigram'];

/** What a data type allows: a tokenization and a searchable index (text), a range index (numbers and dates). */
export const is_text_type = (type: string): boolean => type === 'text' || type === 'text[]';
export const has_range_index = (type: string): boolean => ['int', 'number', 'date'].includes(type);
const is_reference = (type: string): boolean => !DATA_TYPES.includes(type);

export const changes_model: ViewModel = {
  reset: (wb, collection) => start_changes(wb, collection),
  // Settings being edited stay while their collection stays current (a reload of the schema).
  holds_typed_text: true,
};

/** The settings of a definition, as the editor shows them. */
export function settings_of(collection: CollectionDefinition): Record<string, unknown> {
  return Object.fromEntries(SETTINGS_MEMBERS.filter((m) => collection[m] !== undefined).map((m) => [m, collection[m]]));
}

export const settings_text_of = (collection: CollectionDefinition): string => JSON.stringify(settings_of(collection), null, 2);

/** The forms start from the collection as it is defined now. */
export function start_changes(wb: Workbench, collection: CollectionDefinition): void {
  wb.store.write(changes_part, {
    ...changes_part.initial({}),
    changes_collection: collection_name(collection),
    settings_text: settings_text_of(collection),
  });
}

export function set_property_form(wb: Workbench, change: Partial<PropertyForm>): void {
  wb.store.write(changes_part, (state) => ({ property_form: { ...state.property_form, ...change }, property_notice: '' }));
}

export function set_settings_text(wb: Workbench, settings_text: string): void {
  wb.store.write(changes_part, { settings_text, settings_notice: '', settings_error: '' });
}

/** The property a form describes, with only the settings its data type allows. */
export function property_body(form: PropertyForm): Record<string, unknown> {
  const type = form.data_type;
  const body: Record<string, unknown> = { name: form.name.trim(), dataType: [type] };
  if (form.description.trim() !== '') body.description = form.description.trim();
  if (is_reference(type)) return body;
  if (is_text_type(type)) Object.assign(body, { tokenization: form.tokenization, indexSearchable: form.searchable });
  body.indexFilterable = form.filterable;
  if (has_range_index(type)) body.indexRangeFilters = form.range_filters;
  return body;
}

/** One changed member of the definition: its path, and its value before and after (undefined: absent). */
export interface SettingChange {
  path: string;
  before: unknown;
  after: unknown;
}

const is_object = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** The members that differ between two values, down to the leaves of nested objects; lists compare whole. */
export function setting_changes(before: unknown, after: unknown, path = ''): SettingChange[] {
  if (is_object(before) && is_object(after)) {
    const keys = [...new Set([...Object.keys(before), ...Object.keys(after)])].sort();
    return keys.flatMap((key) => setting_changes(before[key], after[key], path === '' ? key : `${path}.${key}`));
  }
  return JSON.stringify(before) === JSON.stringify(after) ? [] : [{ path, before, after }];
}

/** The settings text read as a JSON object of settings members; the reason when it is not one. */
export function read_settings(text: string): { settings: Record<string, unknown> } | { problem: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return { problem: `The settings are not valid JSON: ${e instanceof Error ? e.message : String(e)}` };
  }
  if (!is_object(value)) return { problem: 'The settings must be a JSON object.' };
  const unknown = Object.keys(value).filter((k) => !(SETTINGS_MEMBERS as readonly string[]).includes(k));
  if (unknown.length > 0) return { problem: `Only these settings can be edited here: ${SETTINGS_MEMBERS.join(', ')} (not ${unknown.join(', ')}).` };
  return { settings: value };
}

/** The definition with the edited settings in place of the current ones; the rest as it is. */
export function changed_definition(collection: CollectionDefinition, settings: Record<string, unknown>): CollectionDefinition {
  const rest = Object.fromEntries(Object.entries(collection).filter(([k]) => !(SETTINGS_MEMBERS as readonly string[]).includes(k)));
  return { ...rest, ...settings } as CollectionDefinition;
}

/** Reads the collection's definition again and puts it in the loaded schema. */
async function refresh_definition(wb: Workbench, db: RunContext, name: string): Promise<CollectionDefinition | null> {
  const schema = await db.json({ path: '/v1/schema' }, read_schema);
  const definition = schema_collections(schema).find((c) => collection_name(c) === name) ?? null;
  if (definition && db.run.current()) add_collection(wb, definition);
  return definition;
}

/** Adds the property the form describes to the collection. */
export function add_property(wb: Workbench, collection: CollectionDefinition): Promise<void> {
  const name = collection_name(collection);
  const body = property_body(wb.store.read(changes_part).property_form);
  return run_request(wb, {
    part: changes_part,
    channel: 'property',
    busy: 'property_adding',
    error: 'property_error',
    start: { property_notice: '' },
    failure: `Unable to add the property ${String(body.name)}`,
    work: async (db) => {
      await db.call({ method: 'POST', path: `${collection_path(name)}/properties`, body });
      return refresh_definition(wb, db, name);
    },
    apply: () => wb.store.write(changes_part, { property_form: EMPTY_PROPERTY, property_notice: `Added the property ${String(body.name)}.` }),
  });
}

/** Sends the collection's definition with the edited settings. */
export function save_settings(wb: Workbench, collection: CollectionDefinition): Promise<void> {
  const name = collection_name(collection);
  const read = read_settings(wb.store.read(changes_part).settings_text);
  if ('problem' in read) {
    wb.store.write(changes_part, { settings_error: read.problem, settings_notice: '' });
    return Promise.resolve();
  }
  return run_request(wb, {
    part: changes_part,
    channel: 'settings',
    busy: 'settings_saving',
    error: 'settings_error',
    start: { settings_notice: '' },
    failure: `Unable to change ${name}`,
    work: async (db) => {
      await db.call({ method: 'PUT', path: collection_path(name), body: changed_definition(collection, read.settings) });
      return refresh_definition(wb, db, name);
    },
    apply: (definition) =>
      wb.store.write(changes_part, {
        settings_notice: `Saved the settings of ${name}.`,
        ...(definition ? { settings_text: settings_text_of(definition) } : {}),
      }),
  });
}

/** The indexes a property of a data type can have on its stored objects. */
export function possible_indexes(data_type: string): string[] {
  const type = data_type.replace(/\[\]$/, '');
  if (type === 'text') return ['filterable', 'searchable'];
  if (['int', 'number', 'date'].includes(type)) return ['filterable', 'rangeFilters'];
  if (['boolean', 'uuid'].includes(type)) return ['filterable'];
  return [];
}

/** The indexes of a property it has not: each can be built on the objects stored. */
export function missing_indexes(property: PropertyIndexes): string[] {
  return possible_indexes(property.data_type).filter((type) => !property.indexes.some((i) => i.type === type));
}

const BUILDING = ['pending', 'indexing'];
export const is_building = (status: readonly PropertyIndexes[]): boolean => status.some((p) => p.indexes.some((i) => BUILDING.includes(i.status)));

/** How often the view reads the indexes while one is being built. */
export const INDEX_FOLLOW_MS = 1000;

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => (clearTimeout(timer), resolve()), { once: true });
  });
}

/** Reads the indexes of the collection's properties. */
export function load_indexes(wb: Workbench, name: string): Promise<void> {
  return run_request(wb, {
    part: changes_part,
    channel: 'indexes',
    error: 'index_error',
    failure: `Unable to read the indexes of ${name}`,
    work: (db) => db.json({ path: index_status_path(name) }, read_index_status),
    apply: (index_status) => wb.store.write(changes_part, { index_status }),
  });
}

/**
 * Builds a missing index of a property on the objects stored (a searchable index with the property's
 * tokenization), then reads the indexes until none is pending or being built, showing its progress.
 */
export function build_index(wb: Workbench, collection: CollectionDefinition, property: string, type: string): Promise<void> {
  const name = collection_name(collection);
  const tokenization = collection_properties(collection).find((p) => p.name === property)?.tokenization;
  const body = type === 'searchable' ? { tokenization: typeof tokenization === 'string' ? tokenization : 'word' } : {};
  return run_request(wb, {
    part: changes_part,
    channel: 'indexes',
    error: 'index_error',
    start: { index_building: `${property}/${type}` },
    failure: `Unable to build the ${type} index of ${property}`,
    work: async (db) => {
      await db.call({ method: 'PUT', path: property_index_path(name, property, type), body });
      for (;;) {
        const status = await db.json({ path: index_status_path(name) }, read_index_status);
        if (!db.run.current()) return status;
        wb.store.write(changes_part, { index_status: status });
        if (!is_building(status)) break;
        await pause(INDEX_FOLLOW_MS, db.run.signal);
      }
      await refresh_definition(wb, db, name);
      return wb.store.read(changes_part).index_status;
    },
    settled: () => wb.store.write(changes_part, { index_building: '' }),
  });
}
