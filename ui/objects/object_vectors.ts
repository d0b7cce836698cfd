// The vectors an object carries, as the listing (`vector`, `vectors`) or a Get query (`_additional`) gives
// them, and what a card shows of each: its shape, its length (norm) and its first values.

import type { JsonValue, ObjectRecord } from '../database/records.ts';

/** One vector of an object: the collection's own (name '') or a named one; a multi-vector is a list of vectors. */
export interface ObjectVector {
  name: string;
  values: number[] | number[][];
}

const is_record = (value: unknown): value is { [key: string]: JsonValue } => typeof value === 'object' && value !== null && !Array.isArray(value);
const is_numbers = (value: unknown): value is number[] => Array.isArray(value) && value.every((x) => typeof x === 'number');
const is_multi = (value: unknown): value is number[][] => Array.isArray(value) && value.length > 0 && value.every(is_numbers);

function read_vector(name: string, value: unknown): ObjectVector | null {
  if (is_numbers(value)) return value.length === 0 ? null : { name, values: value };
  return is_multi(value) ? { name, values: value } : null;
}

/** The object's vectors: its own first, then the named ones in the order given; empty lists are no vector. */
export function object_vectors(object: ObjectRecord): ObjectVector[] {
  if (!is_record(object)) return [];
  const holder = is_record(object._additional) ? object._additional : object;
  const named = is_record(holder.vectors) ? Object.entries(holder.vectors) : [];
  return [read_vector('', holder.vector), ...named.map(([name, value]) => read_vector(name, value))].filter((v) => v !== null);
}

/** An object without its vectors: what the card shows as JSON beside them. */
export function without_vectors(object: ObjectRecord): ObjectRecord {
  const { vector: _vector, vectors: _vectors, ...rest } = object;
  if (!is_record(rest._additional)) return rest;
  const { vector: _v, vectors: _vs, ...additional } = rest._additional;
  return { ...rest, _additional: additional };
}

export const is_multi_vector = (values: ObjectVector['values']): values is number[][] => Array.isArray(values[0]);

/** The dimensions: [n] for a vector, [vectors, n] for a multi-vector. */
export function vector_shape(values: ObjectVector['values']): number[] {
  return is_multi_vector(values) ? [values.length, values[0]!.length] : [values.length];
}

/** The Euclidean length of a vector; of a multi-vector, none (each of its vectors has its own). */
export function vector_norm(values: ObjectVector['values']): number | null {
  if (is_multi_vector(values)) return null;
  let sum = 0;
  for (const x of values) sum += x * x;
  return Math.sqrt(sum);
}

const FIRST_VALUES = 5;
const short = (x: number) => String(Number(x.toPrecision(4)));

/** One line for a vector: "384 dims · norm 1.000 · [0.0123, -0.04, …]"; a multi-vector names its shape. */
export function vector_line(values: ObjectVector['values']): string {
  const shape = vector_shape(values);
  const first = (is_multi_vector(values) ? values[0]! : values).slice(0, FIRST_VALUES).map(short);
  const more = (is_multi_vector(values) ? values[0]!.length : values.length) > FIRST_VALUES ? ', …' : '';
  const norm = vector_norm(values);
  const dims = shape.length === 2 ? `${shape[0]} × ${shape[1]} multi-vector` : `${shape[0]} dims`;
  return `${dims}${norm === null ? '' : ` · norm ${norm.toFixed(3)}`} · [${first.join(', ')}${more}]`;
}

/** The table's cell of an object's vectors: each one's name and shape. */
export function vectors_cell(object: ObjectRecord): string {
  return object_vectors(object)
    .map((v) => `${v.name === '' ? '' : `${v.name}: `}${vector_shape(v.values).join('×')}`)
    .join(', ');
}
