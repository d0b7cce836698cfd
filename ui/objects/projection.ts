// Two-dimensional projections of many vectors by principal component analysis: the two directions along
// which the vectors vary most, found by subspace (block power) iteration on the centred vectors. Only two
// components are wanted, so the covariance matrix (d x d, costly to form for 10,000 vectors) is never built:
// each step multiplies by the vectors and back, O(n·d).

/** The most steps of the iteration; it usually settles in far fewer. */
const MAX_STEPS = 200;
/** The iteration ends once the directions move less than this between steps. */
const SETTLED = 1e-7;

/** Makes `b` orthogonal to the unit vector `a` and gives both unit length (b may come out zero for degenerate data). */
function orthonormalise(a: Float64Array, b: Float64Array): void {
  normalise(a);
  let dot = 0;
  for (let j = 0; j < a.length; j++) dot += a[j]! * b[j]!;
  for (let j = 0; j < a.length; j++) b[j]! -= dot * a[j]!;
  normalise(b);
}

function normalise(v: Float64Array): void {
  let sum = 0;
  for (let j = 0; j < v.length; j++) sum += v[j]! * v[j]!;
  const norm = Math.sqrt(sum);
  if (norm > 0) for (let j = 0; j < v.length; j++) v[j]! /= norm;
}

/**
 * The coordinates of `n` vectors of `d` dimensions (row after row in `data`) on their first two principal
 * components: x then y of each vector, in order. The start is fixed, so that one input always gives one map.
 */
export function project_2d(data: Float32Array, n: number, d: number): Float32Array {
  const mean = new Float64Array(d);
  for (let i = 0; i < n; i++) for (let j = 0; j < d; j++) mean[j]! += data[i * d + j]!;
  for (let j = 0; j < d; j++) mean[j]! /= Math.max(1, n);

  // Two starting directions that no ordinary data is orthogonal to.
  const a = new Float64Array(d).map((_, j) => 1 + Math.sin(j + 1));
  const b = new Float64Array(d).map((_, j) => Math.cos(3 * j + 1));
  orthonormalise(a, b);
  const next_a = new Float64Array(d);
  const next_b = new Float64Array(d);
  for (let step = 0; step < MAX_STEPS; step++) {
    next_a.fill(0);
    next_b.fill(0);
    // next = Xᵀ (X v) over the centred rows, for both directions in one pass.
    for (let i = 0; i < n; i++) {
      const row = i * d;
      let pa = 0;
      let pb = 0;
      for (let j = 0; j < d; j++) {
        const x = data[row + j]! - mean[j]!;
        pa += x * a[j]!;
        pb += x * b[j]!;
      }
      for (let j = 0; j < d; j++) {
        const x = data[row + j]! - mean[j]!;
        next_a[j]! += x * pa;
        next_b[j]! += x * pb;
      }
    }
    orthonormalise(next_a, next_b);
    let moved = 0;
    for (let j = 0; j < d; j++) moved = Math.max(moved, Math.abs(next_a[j]! - a[j]!), Math.abs(next_b[j]! - b[j]!));
    a.set(next_a);
    b.set(next_b);
    if (moved < SETTLED) break;
  }

  const out = new Float32Array(2 * n);
  for (let i = 0; i < n; i++) {
    let x = 0;
    let y = 0;
    for (let j = 0; j < d; j++) {
      const v = data[i * d + j]! - mean[j]!;
      x += v * a[j]!;
      y += v * b[j]!;
    }
    out[2 * i] = x;
    out[2 * i + 1] = y;
  }
  return out;
}
