// The worker that projects a map's vectors, off the page's main thread: it takes the vectors row after
// row and answers their coordinates, with the time the projection took.

import { project_2d } from './projection.ts';

export interface ProjectionRequest {
  data: Float32Array;
  n: number;
  d: number;
}

export interface ProjectionReply {
  points: Float32Array;
  /** Milliseconds the projection took inside the worker. */
  took: number;
}

self.onmessage = (event: MessageEvent<ProjectionRequest>) => {
  const { data, n, d } = event.data;
  const start = performance.now();
  const points = project_2d(data, n, d);
  const reply: ProjectionReply = { points, took: performance.now() - start };
  (self as unknown as Worker).postMessage(reply, [points.buffer]);
};
