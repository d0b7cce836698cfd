import { describe, expect, it } from 'vitest';
import { object_vectors, vector_line, vector_norm, vector_shape, vectors_cell, without_vectors } from './object_vectors.ts';

describe('the vectors of an object', () => {
  it.each([
    ['a listed object\'s own vector', { id: 'a', vector: [3, 4], properties: {} }, [{ name: '', values: [3, 4] }]],
    ['a listed object\'s named vectors, a multi-vector among them', { id: 'a', vectors: { title: [1, 0], colbert: [[1, 2], [3, 4], [5, 6]] } }, [
      { name: 'title', values: [1, 0] },
      { name: 'colbert', values: [[1, 2], [3, 4], [5, 6]] },
    ]],
    ['a search result\'s vectors in _additional', { title: 't', _additional: { id: 'a', vector: [1], vectors: { b: [2] } } }, [{ name: '', values: [1] }, { name: 'b', values: [2] }]],
    ['empty or odd vectors are none', { id: 'a', vector: [], vectors: { x: null, y: ['1'], z: [[]] } }, [{ name: 'z', values: [[]] }]],
    ['no vectors', { id: 'a', properties: { vector: [1, 2] } }, []],
  ])('%s', (_, object, expected) => {
    expect(object_vectors(object as never)).toEqual(expected);
  });

  it('the card\'s JSON leaves the vectors out, wherever they are', () => {
    expect(without_vectors({ id: 'a', vector: [1], vectors: { b: [2] }, properties: { vector: 'kept' } })).toEqual({ id: 'a', properties: { vector: 'kept' } });
    expect(without_vectors({ t: 1, _additional: { id: 'a', distance: 0.5, vector: [1], vectors: { b: [2] } } })).toEqual({ t: 1, _additional: { id: 'a', distance: 0.5 } });
  });
});

describe('what a card says of a vector', () => {
  it.each([
    ['a vector', [3, 4], [2], 5, '2 dims · norm 5.000 · [3, 4]'],
    ['a long vector shows its first five values', [0.123456, -1, 0, 0, 0, 2], [6], Math.sqrt(5 + 0.123456 ** 2), '6 dims · norm 2.239 · [0.1235, -1, 0, 0, 0, …]'],
    ['a multi-vector shows its shape and no norm', [[1, 2, 3], [4, 5, 6]], [2, 3], null, '2 × 3 multi-vector · [1, 2, 3]'],
  ])('%s', (_, values, shape, norm, line) => {
    expect(vector_shape(values)).toEqual(shape);
    if (norm === null) expect(vector_norm(values)).toBeNull();
    else expect(vector_norm(values)).toBeCloseTo(norm, 9);
    expect(vector_line(values)).toBe(line);
  });

  it('the table cell names each vector and its shape', () => {
    expect(vectors_cell({ id: 'a', vectors: { title: [1, 0, 0], colbert: [[1, 2], [3, 4]] } })).toBe('title: 3, colbert: 2×2');
    expect(vectors_cell({ id: 'a', vector: [1, 2] })).toBe('2');
  });
});
