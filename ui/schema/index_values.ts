// The display functions of the Index view: configuration values, the quantizer, and index flags.

import { compact_json } from '../transport/json.ts';
import type { CollectionDefinition } from '../database/records.ts';
import { is_record, member, property_list } from './values.ts';

/** A configuration value as text: the fallback for nothing, enabled/disabled, a number, a text, or compact JSON. */
export function format_config_value(value: unknown, fallback = 'default'): string {
  if (value === undefined || value === null || value === '') return fallback;
  if (typeof value === 'boolean') return value ? 'enabled' : 'disabled';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : fallback;
  if (typeof value === 'string') return value;
  return compact_json(value);
}

const QUANTIZERS = ['bq', 'pq', 'rq', 'sq'] as const;

/** The first quantizer (in the order bq, pq, rq, sq) that is an object with `enabled` true, upper-cased; else "none". */
export function quantizer_name(vector_index_config: unknown): string {
  const on = QUANTIZERS.find((name) => {
    const quantizer = member(vector_index_config, name);
    return is_record(quantizer) && quantizer.enabled === true;
  });
  return on ? on.toUpperCase() : 'none';
}

export interface FlagLabel {
  label: 'On' | 'Off';
  badge_class: 'on' | 'off';
}

/**
 * An index flag as a badge: the value, or the default when it is missing or null. Besides booleans, a
 * non-zero number, a non-empty text, an object or a list count as on; 0 and the empty text as off.
 */
export function flag_label(value: unknown, default_value = false): FlagLabel {
  const on = value === undefined || value === null ? default_value : Boolean(value);
  return on ? { label: 'On', badge_class: 'on' } : { label: 'Off', badge_class: 'off' };
}

/** "{filterable}/{properties}": the properties whose `indexFilterable` is anything but false, of all. */
export function property_index_counts(collection: CollectionDefinition): string {
  const properties = property_list(collection);
  const filterable = properties.filter((property) => property.indexFilterable !== false).length;
  return `${filterable}/${properties.length}`;
}
