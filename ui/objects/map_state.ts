// The vector map's part: what it draws (a sample of the collection's vectors or the current result's),
// the sample read and its projection, and the object picked on it.

import type { ObjectRecord } from '../database/records.ts';
import { define_part } from '../state/store.ts';

export type MapSource = 'collection' | 'result';

export interface VectorMap {
  /** The objects drawn, in the order of `points`. */
  objects: ObjectRecord[];
  /** x then y of each object. */
  points: Float32Array;
  /** The vector projected ('' for the collection's own) and its dimensions. */
  vector: string;
  dimensions: number;
  /** Milliseconds the projection took in its worker. */
  took: number;
  /** Objects of the sample left out: without the vector, or with another length. */
  skipped: number;
}

export interface MapState {
  map_source: MapSource;
  map_vector: string;
  map_sample: number;
  /** The property the points are coloured by; empty for one colour. */
  map_colour: string;
  map: VectorMap | null;
  map_loading: boolean;
  map_error: string;
  /** Objects read so far of the sample being read. */
  map_read: number;
  /** The object whose card shows under the map. */
  map_picked: string | null;
}

export const map_part = define_part<MapState>('vector_map', () => ({
  map_source: 'collection',
  map_vector: '',
  map_sample: 10_000,
  map_colour: '',
  map: null,
  map_loading: false,
  map_error: '',
  map_read: 0,
  map_picked: null,
}));
