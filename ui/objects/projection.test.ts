import { describe, expect, it } from 'vitest';
import { project_2d } from './projection.ts';

/** Points spread along two known orthogonal directions in 6 dimensions, plus a fixed offset and small noise. */
function planted(n: number): { data: Float32Array; along: [number, number][] } {
  const u = [1, 1, 0, 0, 0, 0].map((x) => x / Math.SQRT2);
  const v = [0, 0, 1, -1, 1, 0].map((x) => x / Math.sqrt(3));
  const data = new Float32Array(n * 6);
  const along: [number, number][] = [];
  let seed = 7;
  const noise = () => ((seed = (seed * 16807) % 2147483647) / 2147483647 - 0.5) * 0.01;
  for (let i = 0; i < n; i++) {
    const s = 10 * Math.sin(i * 1.7);
    const t = 3 * Math.cos(i * 0.9);
    along.push([s, t]);
    for (let j = 0; j < 6; j++) data[i * 6 + j] = 5 + s * u[j]! + t * v[j]! + noise();
  }
  return { data, along };
}

describe('the projection of vectors on their two principal components', () => {
  it('recovers the directions of largest spread, up to sign, centred', () => {
    const n = 400;
    const { data, along } = planted(n);
    const points = project_2d(data, n, 6);
    const mean_s = along.reduce((sum, [s]) => sum + s, 0) / n;
    const mean_t = along.reduce((sum, [, t]) => sum + t, 0) / n;
    const sign_x = Math.sign(points[0]! * (along[0]![0] - mean_s));
    const sign_y = Math.sign(points[1]! * (along[0]![1] - mean_t));
    for (let i = 0; i < n; i++) {
      expect(points[2 * i]! * sign_x).toBeCloseTo(along[i]![0] - mean_s, 1);
      expect(points[2 * i + 1]! * sign_y).toBeCloseTo(along[i]![1] - mean_t, 1);
    }
  });

  it.each([
    ['one vector', new Float32Array([1, 2, 3]), 1, 3],
    ['identical vectors', new Float32Array([1, 2, 1, 2, 1, 2]), 3, 2],
    ['one dimension', new Float32Array([1, 2, 3, 4]), 4, 1],
  ])('gives finite points for %s', (_, data, n, d) => {
    const points = project_2d(data, n, d);
    expect(points).toHaveLength(2 * n);
    expect([...points].every(Number.isFinite)).toBe(true);
  });
});
