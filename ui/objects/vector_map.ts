// The vector map: a sample of up to 10,000 objects of the collection (or the current result) with their
// vectors, projected to two dimensions in a worker, off the page's main thread. Object ids are random, so
// the first objects of the listing, in id order, are a fair sample.

import { listing_path } from '../database/paths.ts';
import { collection_name, type ObjectRecord } from '../database/records.ts';
import { read_listing } from '../database/replies.ts';
import { current_collection } from '../state/derived.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant, needs_tenant, NO_TENANT_MESSAGE } from '../tenants/tenants.ts';
import { object_row } from './export_format.ts';
import { map_part, type MapState, type VectorMap } from './map_state.ts';
import { object_vectors, is_multi_vector } from './object_vectors.ts';
import { objects_part } from './objects_state.ts';
import type { ProjectionReply, ProjectionRequest } from './projection_worker.ts';

/** Objects a listing page of the sample holds: small pages keep each reply's reading short on the main thread. */
const SAMPLE_PAGE = 500;
export const SAMPLE_SIZES = [1000, 5000, 10_000];

export function change_map(wb: Workbench, change: Partial<Pick<MapState, 'map_source' | 'map_vector' | 'map_sample' | 'map_colour' | 'map_picked'>>): void {
  wb.store.write(map_part, change);
}

/** The vectors of the objects, row after row, for those that have the named vector at the length of the first. */
export function vector_rows(objects: readonly ObjectRecord[], name: string): { data: Float32Array; kept: ObjectRecord[]; d: number } | { error: string } {
  const found = objects.map((o) => object_vectors(o).find((v) => v.name === name)?.values);
  const first = found.find((v) => v !== undefined);
  if (first === undefined) return { error: 'None of these objects has this vector: a search must ask for the vectors (Vectors), or the collection has none.' };
  if (is_multi_vector(first)) return { error: 'A multi-vector has many vectors per object and cannot be drawn as one point.' };
  const d = first.length;
  const kept: ObjectRecord[] = [];
  const data = new Float32Array(objects.length * d);
  found.forEach((values, i) => {
    if (values === undefined || is_multi_vector(values) || values.length !== d) return;
    data.set(values, kept.length * d);
    kept.push(objects[i]!);
  });
  return { data: data.subarray(0, kept.length * d), kept, d };
}

/** The coordinates of the rows, from a worker of their own; the worker ends with the run. */
function project(request: ProjectionRequest, signal: AbortSignal): Promise<ProjectionReply> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./projection_worker.ts', import.meta.url), { type: 'module' });
    const end = () => worker.terminate();
    signal.addEventListener('abort', () => {
      end();
      reject(new DOMException('The map was left', 'AbortError'));
    });
    worker.onmessage = (event: MessageEvent<ProjectionReply>) => {
      end();
      resolve(event.data);
    };
    worker.onerror = (event) => {
      end();
      reject(new Error(`The projection failed: ${event.message}`));
    };
    performance.mark('map:project');
    worker.postMessage(request, [request.data.buffer]);
  });
}

/** Reads the sample (or takes the current result) and projects its vectors; the map shows once they are projected. */
export function draw_map(wb: Workbench): Promise<void> {
  const current = session(wb);
  const collection = current_collection(current);
  if (!collection) return Promise.resolve();
  const tenant = chosen_tenant(wb);
  if (needs_tenant(current, tenant)) {
    wb.store.write(map_part, { map_error: NO_TENANT_MESSAGE });
    return Promise.resolve();
  }
  const { map_source, map_sample, map_vector } = wb.store.read(map_part);
  const name = collection_name(collection);
  return run_request(wb, {
    part: map_part,
    busy: 'map_loading',
    error: 'map_error',
    failure: 'Drawing the map failed',
    start: { map_read: 0, map_picked: null },
    async work(db) {
      let objects: ObjectRecord[];
      if (map_source === 'result') objects = wb.store.read(objects_part).object_list;
      else {
        objects = [];
        let after = '';
        while (objects.length < map_sample) {
          const limit = Math.min(SAMPLE_PAGE, map_sample - objects.length);
          const page = await db.json({ path: listing_path(name, limit, { after, tenant, include: 'vector' }) }, read_listing);
          if (!db.run.current()) return null;
          objects = objects.concat(page);
          wb.store.write(map_part, { map_read: objects.length });
          if (page.length < limit) break;
          after = object_row(page.at(-1)!).id;
        }
      }
      const rows = vector_rows(objects, map_vector);
      if ('error' in rows) throw new Error(rows.error);
      const reply = await project({ data: rows.data, n: rows.kept.length, d: rows.d }, db.run.signal);
      const map: VectorMap = { objects: rows.kept, points: reply.points, vector: map_vector, dimensions: rows.d, took: reply.took, skipped: objects.length - rows.kept.length };
      return map;
    },
    apply: (map) => map !== null && wb.store.write(map_part, { map }),
  });
}

/** The map belonged to the collection (or tenant) left: it goes, and its reading ends unseen. */
export function clear_map(wb: Workbench): void {
  drop_request(wb, map_part);
  wb.store.write(map_part, { map: null, map_loading: false, map_error: '', map_read: 0, map_picked: null, map_vector: '', map_colour: '' });
}

/** The colours of the points: the most frequent values of a property each their own, the rest (and no value) grey. */
export const PALETTE = ['#34d399', '#60a5fa', '#f472b6', '#fbbf24', '#a78bfa', '#f87171', '#22d3ee', '#a3e635', '#fb923c', '#e879f9'];
export const OTHER_COLOUR = '#94a3b8';

export function colour_values(objects: readonly ObjectRecord[], property: string): { legend: [string, string][]; colour_of: (i: number) => string } {
  if (property === '') return { legend: [], colour_of: () => PALETTE[0]! };
  const values = objects.map((o) => {
    const value = object_row(o).properties[property];
    return value === undefined || value === null ? '' : typeof value === 'string' ? value : JSON.stringify(value);
  });
  const tally = new Map<string, number>();
  for (const v of values) if (v !== '') tally.set(v, (tally.get(v) ?? 0) + 1);
  const top = [...tally].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, PALETTE.length);
  const colours = new Map(top.map(([value], k) => [value, PALETTE[k]!]));
  const legend: [string, string][] = top.map(([value], k) => [value, PALETTE[k]!]);
  if (tally.size > top.length || values.includes('')) legend.push(['other', OTHER_COLOUR]);
  return { legend, colour_of: (i) => colours.get(values[i]!) ?? OTHER_COLOUR };
}
