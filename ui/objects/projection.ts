// Two-dimensional projections of many vectors by principal component analysis: the two directions along
// which the vectors vary most. Only two components are wanted, so the covariance matrix (d x d, costly to
// form for 10,000 vectors of hundreds of dimensions) is never built: a block of BLOCK directions is refined
// by a few passes of power iteration over the centred vectors (randomised PCA), and the best two
// directions within the block are then taken exactly from its small BLOCK x BLOCK matrix.

/** The directions iterated together: more than the two wanted makes few passes enough. */
const BLOCK = 10;
/** Passes of power iteration over the vectors. */
const PASSES = 3;

/** Makes the directions orthonormal, in order; one that falls to zero stays zero. */
function orthonormalise(v: Float64Array[]): void {
  v.forEach((column, c) => {
    for (let p = 0; p < c; p++) {
      const other = v[p]!;
      let dot = 0;
      for (let j = 0; j < column.length; j++) dot += column[j]! * other[j]!;
      for (let j = 0; j < column.length; j++) column[j]! -= dot * other[j]!;
    }
    let sum = 0;
    for (let j = 0; j < column.length; j++) sum += column[j]! * column[j]!;
    const norm = Math.sqrt(sum);
    for (let j = 0; j < column.length; j++) column[j] = norm > 1e-12 ? column[j]! / norm : 0;
  });
}

/** The eigenvectors of a symmetric k x k matrix by Jacobi rotations, as columns, largest eigenvalue first. */
function eigenvectors(a: Float64Array, k: number): Float64Array[] {
  const v = new Float64Array(k * k);
  for (let i = 0; i < k; i++) v[i * k + i] = 1;
  for (let sweep = 0; sweep < 50; sweep++) {
    let off = 0;
    for (let p = 0; p < k; p++) for (let q = p + 1; q < k; q++) off += a[p * k + q]! ** 2;
    if (off < 1e-22) break;
    for (let p = 0; p < k; p++) {
      for (let q = p + 1; q < k; q++) {
        const apq = a[p * k + q]!;
        if (Math.abs(apq) < 1e-300) continue;
        const theta = (a[q * k + q]! - a[p * k + p]!) / (2 * apq);
        const t = Math.sign(theta || 1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
        const c = 1 / Math.sqrt(t * t + 1);
        const s = t * c;
        for (let r = 0; r < k; r++) {
          const arp = a[r * k + p]!;
          const arq = a[r * k + q]!;
          a[r * k + p] = c * arp - s * arq;
          a[r * k + q] = s * arp + c * arq;
        }
        for (let r = 0; r < k; r++) {
          const apr = a[p * k + r]!;
          const aqr = a[q * k + r]!;
          a[p * k + r] = c * apr - s * aqr;
          a[q * k + r] = s * apr + c * aqr;
        }
        for (let r = 0; r < k; r++) {
          const vrp = v[r * k + p]!;
          const vrq = v[r * k + q]!;
          v[r * k + p] = c * vrp - s * vrq;
          v[r * k + q] = s * vrp + c * vrq;
        }
      }
    }
  }
  const order = Array.from({ length: k }, (_, i) => i).sort((x, y) => a[y * k + y]! - a[x * k + x]!);
  return order.map((col) => Float64Array.from({ length: k }, (_, r) => v[r * k + col]!));
}

/**
 * The coordinates of `n` vectors of `d` dimensions (row after row in `data`) on their first two principal
 * components: x then y of each vector, in order. `data` is centred in place. The start is fixed, so that
 * one input always gives one map.
 */
export function project_2d(data: Float32Array, n: number, d: number): Float32Array {
  const mean = new Float64Array(d);
  for (let i = 0; i < n; i++) for (let j = 0; j < d; j++) mean[j]! += data[i * d + j]!;
  for (let j = 0; j < d; j++) mean[j]! /= Math.max(1, n);
  for (let i = 0; i < n; i++) for (let j = 0; j < d; j++) data[i * d + j]! -= mean[j]!;

  const k = Math.min(BLOCK, d);
  // The directions, a fixed pseudo-random start.
  let seed = 1;
  const v = Array.from({ length: k }, () => Float64Array.from({ length: d }, () => (seed = (seed * 16807) % 2147483647) / 2147483647 - 0.5));
  orthonormalise(v);
  // x·v of every row for each direction (n x k, row after row), kept for the last step.
  const xv = new Float64Array(n * k);
  const times_v = () => {
    for (let i = 0; i < n; i++) {
      const row = data.subarray(i * d, (i + 1) * d);
      for (let c = 0; c < k; c++) {
        const column = v[c]!;
        let dot = 0;
        for (let j = 0; j < d; j++) dot += row[j]! * column[j]!;
        xv[i * k + c] = dot;
      }
    }
  };
  for (let pass = 0; pass < PASSES; pass++) {
    times_v();
    // v <- Xᵀ (X v), then orthonormal again.
    for (const column of v) column.fill(0);
    for (let i = 0; i < n; i++) {
      const row = data.subarray(i * d, (i + 1) * d);
      for (let c = 0; c < k; c++) {
        const column = v[c]!;
        const weight = xv[i * k + c]!;
        for (let j = 0; j < d; j++) column[j]! += weight * row[j]!;
      }
    }
    orthonormalise(v);
  }
  times_v();
  // Within the block: the k x k matrix (XV)ᵀ(XV), whose two leading eigenvectors give the components.
  const small = new Float64Array(k * k);
  for (let i = 0; i < n; i++) for (let p = 0; p < k; p++) for (let q = 0; q < k; q++) small[p * k + q]! += xv[i * k + p]! * xv[i * k + q]!;
  const [first, second] = eigenvectors(small, k);
  const out = new Float32Array(2 * n);
  for (let i = 0; i < n; i++) {
    let x = 0;
    let y = 0;
    for (let c = 0; c < k; c++) {
      x += xv[i * k + c]! * (first?.[c] ?? 0);
      y += xv[i * k + c]! * (second?.[c] ?? 0);
    }
    out[2 * i] = x;
    out[2 * i + 1] = y;
  }
  return out;
}
