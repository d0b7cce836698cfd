// Reading collection definitions for display. A definition comes from the database as it is: any member
// may be missing, null or of an unexpected kind, so every read goes through these helpers.

import type { CollectionDefinition, PropertyDefinition } from '../database/records.ts';

export const is_record = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A member of an object; undefined when the holder is missing, not an object (a list, a text) or lacks it. */
export function member(holder: unknown, name: string): unknown {
  return is_record(holder) && Object.hasOwn(holder, name) ? holder[name] : undefined;
}

/** The text form of a value that a text may show: a text as it is, a number in its shortest form, a boolean. */
export function plain_text(value: unknown): string | null {
  switch (typeof value) {
    case 'string':
      return value;
    case 'number':
      return Number.isFinite(value) ? String(value) : null;
    case 'boolean':
      return String(value);
    default:
      return null;
  }
}

/**
 * The text shown for a value, or the fallback. The fallback stands for a missing or null value, for a
 * value of a kind no text can show (an object or a list), and, unless `empty_shows` is set, for the
 * empty text.
 */
export function text_or(value: unknown, fallback: string, empty_shows = false): string {
  const text = plain_text(value);
  if (text === null) return fallback;
  return text === '' && !empty_shows ? fallback : text;
}

/**
 * The properties of a collection, in schema order; none when `properties` is missing or not a list.
 * An entry that is not an object reads as a property whose members are all missing, so that every
 * count and table of the views agrees with the length of the list.
 */
export function property_list(collection: CollectionDefinition): PropertyDefinition[] {
  const list = collection.properties;
  if (!Array.isArray(list)) return NO_PROPERTIES;
  // One list per `properties` array, so that views redrawn with the same schema see the same list.
  let properties = property_lists.get(list);
  if (!properties) {
    properties = list.map((entry) => (is_record(entry) ? (entry as PropertyDefinition) : {}));
    property_lists.set(list, properties);
  }
  return properties;
}

const NO_PROPERTIES: PropertyDefinition[] = [];
const property_lists = new WeakMap<unknown[], PropertyDefinition[]>();

/** The first `dataType` entry, the one the views use; empty when there is none. */
export function first_data_type(property: PropertyDefinition): string {
  const first: unknown = Array.isArray(property.dataType) ? property.dataType[0] : undefined;
  return typeof first === 'string' ? first : '';
}

/** The `dataType` entries joined with ", ", or null when the list is missing, not a list or empty. */
export function data_type_text(property: PropertyDefinition): string | null {
  const types = property.dataType;
  if (!Array.isArray(types) || types.length === 0) return null;
  return types.map((entry) => plain_text(entry) ?? 'unknown').join(', ');
}

/** "Off" only for an explicit false: a missing flag counts as on. */
export const on_unless_false = (value: unknown): 'On' | 'Off' => (value === false ? 'Off' : 'On');
