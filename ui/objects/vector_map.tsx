// The vector map's panel: what to draw (the collection's sample or the current result, which vector, how
// many, coloured by which property), the map on a canvas with its legend, the object under the pointer,
// and the card of the point clicked.

import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { collection_name, type CollectionDefinition, type ObjectRecord } from '../database/records.ts';
import { named_vectors } from '../schema/vectors.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import { collection_columns, object_row } from './export_format.ts';
import { map_part, type VectorMap } from './map_state.ts';
import { change_map, colour_values, draw_map, SAMPLE_SIZES } from './vector_map.ts';

const HEIGHT = 480;
const MARGIN = 12;
const RADIUS = 3;
/** How near (in pixels) the pointer must come to a point to show it. */
const REACH = 8;

/** The points on the canvas: scaled to fill it, keeping the projection's proportions. */
function screen_points(points: Float32Array, width: number, height: number): Float32Array {
  let min_x = Infinity, max_x = -Infinity, min_y = Infinity, max_y = -Infinity;
  for (let i = 0; i < points.length; i += 2) {
    min_x = Math.min(min_x, points[i]!);
    max_x = Math.max(max_x, points[i]!);
    min_y = Math.min(min_y, points[i + 1]!);
    max_y = Math.max(max_y, points[i + 1]!);
  }
  const span = Math.max(max_x - min_x, max_y - min_y) || 1;
  const scale = Math.min((width - 2 * MARGIN) / span, (height - 2 * MARGIN) / span);
  const left = (width - (max_x - min_x) * scale) / 2;
  const top = (height - (max_y - min_y) * scale) / 2;
  const out = new Float32Array(points.length);
  for (let i = 0; i < points.length; i += 2) {
    out[i] = left + (points[i]! - min_x) * scale;
    out[i + 1] = top + (points[i + 1]! - min_y) * scale;
  }
  return out;
}

function nearest(screen: Float32Array, x: number, y: number): number | null {
  let best: number | null = null;
  let best_distance = REACH * REACH;
  for (let i = 0; i < screen.length; i += 2) {
    const dx = screen[i]! - x;
    const dy = screen[i + 1]! - y;
    const distance = dx * dx + dy * dy;
    if (distance <= best_distance) {
      best = i / 2;
      best_distance = distance;
    }
  }
  return best;
}

/** The first text values of an object, for the note under the pointer. */
function object_note(object: ObjectRecord, columns: readonly string[]): string {
  const properties = object_row(object).properties;
  return columns
    .map((name) => properties[name])
    .filter((value) => typeof value === 'string' || typeof value === 'number')
    .slice(0, 2)
    .join(' · ');
}

function MapCanvas({ wb, map, colour, columns }: { wb: Workbench; map: VectorMap; colour: string; columns: readonly string[] }) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [width, set_width] = useState(0);
  const [hover, set_hover] = useState<number | null>(null);
  const colours = useMemo(() => colour_values(map.objects, colour), [map, colour]);
  const screen = useMemo(() => (width > 0 ? screen_points(map.points, width, HEIGHT) : null), [map, width]);

  // The box is measured before the first paint, so that the map is drawn in the frame it appears in.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(() => set_width(Math.floor(element.clientWidth)));
    observer.observe(element);
    set_width(Math.floor(element.clientWidth));
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element || !screen) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.round(width * ratio);
    element.height = Math.round(HEIGHT * ratio);
    const context = element.getContext('2d');
    if (!context) return;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, HEIGHT);
    // One path per colour: ten thousand points are drawn in a few fills.
    const by_colour = new Map<string, number[]>();
    for (let i = 0; i < screen.length / 2; i++) {
      const shade = colours.colour_of(i);
      let list = by_colour.get(shade);
      if (!list) by_colour.set(shade, (list = []));
      list.push(i);
    }
    for (const [shade, list] of by_colour) {
      context.fillStyle = shade;
      context.beginPath();
      for (const i of list) context.rect(screen[2 * i]! - RADIUS, screen[2 * i + 1]! - RADIUS, 2 * RADIUS, 2 * RADIUS);
      context.fill();
    }
    // The points drawn, for whoever waits on the drawing.
    element.dataset.points = String(screen.length / 2);
  }, [screen, colours]);

  const hovered = hover === null ? undefined : map.objects[hover];
  return (
    <div class="map-box" ref={box}>
      <canvas
        ref={canvas}
        class="map-canvas"
        role="img"
        aria-label={`Map of ${map.objects.length} objects by their ${map.vector === '' ? 'vector' : `${map.vector} vector`}`}
        style={{ width: `${width}px`, height: `${HEIGHT}px` }}
        onMouseMove={(e) => {
          if (!screen) return;
          const rect = e.currentTarget.getBoundingClientRect();
          set_hover(nearest(screen, e.clientX - rect.left, e.clientY - rect.top));
        }}
        onMouseLeave={() => set_hover(null)}
        onClick={() => {
          if (hovered) change_map(wb, { map_picked: object_row(hovered).id });
        }}
      />
      {hovered && screen && hover !== null && (
        <div class="map-tooltip" role="tooltip" style={{ left: `${screen[2 * hover]! + 10}px`, top: `${screen[2 * hover + 1]! + 10}px` }}>
          <code class="map-tooltip-id">{object_row(hovered).id}</code>
          <span>{object_note(hovered, columns)}</span>
        </div>
      )}
      {colours.legend.length > 0 && (
        <ul class="map-legend" aria-label={`Colours by ${colour}`}>
          {colours.legend.map(([value, shade]) => (
            <li key={value}>
              <span class="map-swatch" style={{ background: shade }} />
              {value}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function VectorMapPanel({ wb, collection, card }: { wb: Workbench; collection: CollectionDefinition; card: (object: ObjectRecord) => ComponentChildren }) {
  const state = use_part(wb.store, map_part);
  const vectors = named_vectors(collection);
  const columns = collection_columns(collection);
  const map = state.map;
  const picked = map && state.map_picked !== null ? map.objects.find((o) => object_row(o).id === state.map_picked) : undefined;
  return (
    <section class="vector-map" aria-label="Vector map">
      <div class="map-controls">
        <label class="search-control">
          <span class="field-caption">Map</span>
          <select value={state.map_source} onChange={(e) => change_map(wb, { map_source: e.currentTarget.value === 'result' ? 'result' : 'collection' })}>
            <option value="collection">A sample of {collection_name(collection)}</option>
            <option value="result">The current result</option>
          </select>
        </label>
        {state.map_source === 'collection' && (
          <label class="search-control">
            <span class="field-caption">Up to</span>
            <select value={String(state.map_sample)} onChange={(e) => change_map(wb, { map_sample: Number(e.currentTarget.value) })}>
              {SAMPLE_SIZES.map((n) => (
                <option key={n} value={String(n)}>
                  {n.toLocaleString('en-US')} objects
                </option>
              ))}
            </select>
          </label>
        )}
        {vectors.length > 0 && (
          <label class="search-control">
            <span class="field-caption">Vector</span>
            <select value={state.map_vector === '' ? vectors[0]!.name : state.map_vector} onChange={(e) => change_map(wb, { map_vector: e.currentTarget.value })}>
              {vectors.map((v) => (
                <option key={v.name} value={v.name}>
                  {v.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <label class="search-control">
          <span class="field-caption">Colour by</span>
          <select value={state.map_colour} onChange={(e) => change_map(wb, { map_colour: e.currentTarget.value })}>
            <option value="">(one colour)</option>
            {columns.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          class="search-run-btn"
          disabled={state.map_loading}
          onClick={() => {
            // A collection of named vectors maps the first unless another is chosen.
            if (vectors.length > 0 && state.map_vector === '') change_map(wb, { map_vector: vectors[0]!.name });
            void draw_map(wb);
          }}
        >
          {state.map_loading ? '…' : 'Draw map'}
        </button>
        {state.map_loading && state.map_read > 0 && <span role="status">{state.map_read.toLocaleString('en-US')} objects read</span>}
        <BusyNote busy={state.map_loading} />
      </div>
      {state.map_error !== '' && (
        <div class="error-message" role="alert">
          {state.map_error}
        </div>
      )}
      {map && (
        <>
          <p class="map-note" role="status">
            {map.objects.length.toLocaleString('en-US')} objects, {map.dimensions} dimensions, by principal components (projected in {Math.round(map.took)} ms)
            {map.skipped > 0 ? `; ${map.skipped} without this vector left out` : ''}. Point at an object to see it, click to open its card.
          </p>
          <MapCanvas wb={wb} map={map} colour={state.map_colour} columns={columns} />
        </>
      )}
      {picked && <div class="json-list map-card">{card(picked)}</div>}
    </section>
  );
}
