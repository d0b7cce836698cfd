// The vector map's worker, which does the heavy work off the page's main thread: it reads the listing
// pages of the sample (their text, as the transfer gave it), keeps the chosen vector of each object and
// hands the objects back without their vectors; then it projects the vectors kept (or those it is given)
// to two dimensions.

import type { ObjectRecord } from '../database/records.ts';
import { is_multi_vector, object_vectors, without_vectors } from './object_vectors.ts';
import { project_2d } from './projection.ts';

export type MapRequest =
  /** A listing page's text; `room` is how many objects the sample holds at most. */
  | { kind: 'page'; text: string; vector: string; room: number }
  /** Objects already read (the current result): their vectors are kept as a page's are. */
  | { kind: 'objects'; objects: ObjectRecord[]; vector: string; room: number }
  /** Projects the vectors kept, or those given (n rows of d values). */
  | { kind: 'project'; data?: Float32Array; n?: number; d?: number };

export type MapReply =
  /** The objects kept, without their vectors, how many were left out, and the id of the page's last object (kept or not). */
  | { kind: 'page'; objects: ObjectRecord[]; kept: number; skipped: number; last: string }
  | { kind: 'project'; points: Float32Array; n: number; d: number; took: number }
  | { kind: 'error'; message: string };

let rows = new Float32Array(0);
let n = 0;
let d = 0;

/** Keeps the named vector of each object that has it at the length of the first; gives the objects kept, without their vectors. */
function keep(objects: unknown, name: string, room: number): MapReply {
  if (!Array.isArray(objects)) return { kind: 'error', message: 'Unexpected reply from Weaviate: the listing\'s "objects" is not a list.' };
  const kept: ObjectRecord[] = [];
  let skipped = 0;
  for (const object of objects as ObjectRecord[]) {
    const values = object_vectors(object).find((v) => v.name === name)?.values;
    if (values !== undefined && is_multi_vector(values)) return { kind: 'error', message: 'A multi-vector has many vectors per object and cannot be drawn as one point.' };
    if (d === 0 && values !== undefined) {
      d = values.length;
      rows = new Float32Array(room * d);
    }
    if (values === undefined || values.length !== d || n >= room) {
      skipped++;
      continue;
    }
    rows.set(values, n * d);
    n++;
    kept.push(without_vectors(object));
  }
  const last = objects.at(-1) as ObjectRecord | undefined;
  return { kind: 'page', objects: kept, kept: kept.length, skipped, last: typeof last?.id === 'string' ? last.id : '' };
}

function answer(request: MapRequest): { reply: MapReply; transfer: Transferable[] } {
  switch (request.kind) {
    case 'page': {
      let value: unknown;
      try {
        value = JSON.parse(request.text);
      } catch {
        return { reply: { kind: 'error', message: 'Unexpected reply from Weaviate: the object listing is not JSON.' }, transfer: [] };
      }
      const objects = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as { objects?: unknown }).objects ?? [] : null;
      return { reply: keep(objects, request.vector, request.room), transfer: [] };
    }
    case 'objects':
      return { reply: keep(request.objects, request.vector, request.room), transfer: [] };
    case 'project': {
      const given = request.data !== undefined;
      const count = given ? request.n! : n;
      const dimensions = given ? request.d! : d;
      if (count === 0) return { reply: { kind: 'error', message: 'None of these objects has this vector: a search must ask for the vectors (Vectors), or the collection has none.' }, transfer: [] };
      const start = performance.now();
      const points = project_2d(given ? request.data! : rows.subarray(0, count * dimensions), count, dimensions);
      return { reply: { kind: 'project', points, n: count, d: dimensions, took: performance.now() - start }, transfer: [points.buffer] };
    }
  }
}

self.onmessage = (event: MessageEvent<MapRequest>) => {
  const { reply, transfer } = answer(event.data);
  (self as unknown as Worker).postMessage(reply, transfer);
};
