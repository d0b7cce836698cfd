// The starting texts of the insert editor: a neutral property map of a collection and the template of each mode.

import { pretty_json } from '../transport/json.ts';
import { collection_name, collection_properties, type CollectionDefinition, type JsonValue } from '../database/records.ts';
import type { InsertMode } from './insert_state.ts';

/** The first entry of a property's `dataType`, or "text" when the list is missing or empty. */
export function property_type(property: { dataType?: unknown }): string {
  const list = property.dataType;
  if (!Array.isArray(list) || list.length === 0) return 'text';
  const first: unknown = list[0];
  return typeof first === 'string' ? first : String(first);
}

/** The neutral value of a property type; `now` gives the time for dates. */
export function neutral_value(type: string, now: () => Date = () => new Date()): JsonValue {
  if (type === 'int' || type === 'number') return 0;
  if (type === 'boolean') return false;
  if (type === 'date') return now().toISOString();
  if (type.startsWith('text[]') || type.endsWith('[]')) return [];
  return '';
}

/** One member per property of the collection, in property order, each holding its type's neutral value. */
export function blank_properties(collection: CollectionDefinition | null, now?: () => Date): Record<string, JsonValue> {
  const map: Record<string, JsonValue> = {};
  if (!collection) return map;
  for (const property of collection_properties(collection)) {
    const name = typeof property.name === 'string' ? property.name : String(property.name ?? '');
    // A later property of the same name replaces the value in place (assignment keeps the first position).
    map[name] = neutral_value(property_type(property), now);
  }
  return map;
}

const SCHEMA_TEMPLATE = {
  class: 'MyClass',
  description: 'Describe this class',
  vectorizer: 'none',
  properties: [{ name: 'title', dataType: ['text'], description: 'Sample text field' }],
};

/** The editor text of a mode for a collection (or none), as pretty JSON. */
export function insert_template(mode: InsertMode, collection: CollectionDefinition | null, now?: () => Date): string {
  if (mode === 'schema') return pretty_json(SCHEMA_TEMPLATE);
  if (mode === 'object') {
    return pretty_json({ class: collection ? collection_name(collection) : 'MyClass', properties: blank_properties(collection, now) });
  }
  if (collection) return pretty_json([blank_properties(collection, now)]);
  return pretty_json({ objects: [{ class: 'MyClass', properties: { title: 'Sample title' } }] });
}
