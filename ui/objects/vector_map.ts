// The vector map: a sample of up to 10,000 objects of the collection (or the current result) with their
// vectors, read and projected to two dimensions in a worker, off the page's main thread. Object ids are random, so
// the first objects of the listing, in id order, are a fair sample.

import { listing_path } from '../database/paths.ts';
import { collection_name, type ObjectRecord } from '../database/records.ts';
import { current_collection } from '../state/derived.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant, needs_tenant, NO_TENANT_MESSAGE } from '../tenants/tenants.ts';
import { object_row } from './export_format.ts';
import { map_part, type MapState, type VectorMap } from './map_state.ts';
import type { MapReply, MapRequest } from './map_worker.ts';
import { objects_part } from './objects_state.ts';

/** Objects a listing page of the sample holds: each page's text is read in the worker, one at a time. */
const SAMPLE_PAGE = 500;
export const SAMPLE_SIZES = [1000, 5000, 10_000];

export function change_map(wb: Workbench, change: Partial<Pick<MapState, 'map_source' | 'map_vector' | 'map_sample' | 'map_colour' | 'map_picked'>>): void {
  wb.store.write(map_part, change);
}

/** A worker of the map's own, asked one thing at a time; it ends with the run. */
function start_worker(signal: AbortSignal): { ask(request: MapRequest, transfer?: Transferable[]): Promise<MapReply>; end(): void } {
  const worker = new Worker(new URL('./map_worker.ts', import.meta.url), { type: 'module' });
  let failed: ((reason: unknown) => void) | null = null;
  signal.addEventListener('abort', () => {
    worker.terminate();
    failed?.(new DOMException('The map was left', 'AbortError'));
  });
  return {
    ask: (request, transfer = []) =>
      new Promise((resolve, reject) => {
        failed = reject;
        worker.onmessage = (event: MessageEvent<MapReply>) => resolve(event.data);
        worker.onerror = (event) => reject(new Error(`The map's worker failed: ${event.message}`));
        worker.postMessage(request, transfer);
      }),
    end: () => worker.terminate(),
  };
}

/** A worker's reply of the kind asked, or its failure. */
function expect_reply<K extends MapReply['kind']>(reply: MapReply, kind: K): Extract<MapReply, { kind: K }> {
  if (reply.kind === 'error') throw new Error(reply.message);
  if (reply.kind !== kind) throw new Error(`The map's worker answered ${reply.kind} to ${kind}.`);
  return reply as Extract<MapReply, { kind: K }>;
}

/**
 * Reads the sample (or takes the current result) and projects its vectors; the map shows once they are
 * projected. The pages' text goes to the worker as it comes, so that no reading of thousands of vectors
 * holds up the page.
 */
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
      const worker = start_worker(db.run.signal);
      try {
        let objects: ObjectRecord[] = [];
        let skipped = 0;
        if (map_source === 'result') {
          const result = wb.store.read(objects_part).object_list;
          const page = expect_reply(await worker.ask({ kind: 'objects', objects: result, vector: map_vector, room: result.length }), 'page');
          [objects, skipped] = [page.objects, page.skipped];
        } else {
          let after = '';
          for (let read = 0; read < map_sample; ) {
            const limit = Math.min(SAMPLE_PAGE, map_sample - read);
            const reply = await db.call({ path: listing_path(name, limit, { after, tenant, include: 'vector' }) });
            const page = expect_reply(await worker.ask({ kind: 'page', text: await reply.text(), vector: map_vector, room: map_sample }), 'page');
            if (!db.run.current()) return null;
            objects = objects.concat(page.objects);
            skipped += page.skipped;
            read += page.kept + page.skipped;
            wb.store.write(map_part, { map_read: read });
            if (page.kept + page.skipped < limit || page.last === '') break;
            after = page.last;
          }
        }
        performance.mark('map:project');
        const projected = expect_reply(await worker.ask({ kind: 'project' }), 'project');
        const map: VectorMap = { objects, points: projected.points, vector: map_vector, dimensions: projected.d, took: projected.took, skipped };
        return map;
      } finally {
        worker.end();
      }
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
