// The ids of imported rows. A row keeps the id it carries; otherwise its id is derived (a name-based UUID)
// from the value of the column the user picked, or from the source and the row's number, so that sending
// a row again (a retried batch, a second run, a resumed import) updates its object instead of adding one.

import { v5, validate } from 'uuid';

const IMPORT_NAMESPACE = v5('kestrin-db/import', v5.URL);

/** The namespace of a source's row numbers: its name and size. */
export const source_namespace = (name: string, size: number): string => v5(`${name}\n${size}`, IMPORT_NAMESPACE);

/** The id of row `number` (from 1) of a source. */
export const row_number_id = (namespace: string, number: number): string => v5(String(number), namespace);

/**
 * The id a key column's value gives a row in a collection: the value itself when it is a UUID, else one
 * derived from it (the same key gives the same id from any source); none for an empty or missing value.
 */
export function key_id(collection: string, value: unknown): string | null {
  if (value === undefined || value === null || value === '') return null;
  const text = typeof value === 'string' ? value.trim() : JSON.stringify(value);
  if (validate(text)) return text.toLowerCase();
  return v5(`${collection}\n${text}`, IMPORT_NAMESPACE);
}
