import { describe, expect, it } from 'vitest';
import { colour_values, OTHER_COLOUR, PALETTE } from './vector_map.ts';

describe('the colours of the map', () => {
  const objects = (values: unknown[]) => values.map((kind, i) => ({ id: `id${i}`, properties: kind === undefined ? {} : { kind } })) as never[];

  it('gives the most frequent values their own colours, in order of frequency, the rest and missing values grey', () => {
    const values = [...'abcdefghijkl'].flatMap((v, k) => Array.from({ length: 20 - k }, () => v));
    const { legend, colour_of } = colour_values(objects([...values, undefined]), 'kind');
    expect(legend.map(([value]) => value)).toEqual([...'abcdefghij', 'other']);
    expect(colour_of(0)).toBe(PALETTE[0]);
    expect(colour_of(values.indexOf('k'))).toBe(OTHER_COLOUR);
    expect(colour_of(values.length)).toBe(OTHER_COLOUR);
  });

  it('numbers and lists are values too; without a property every point has one colour and no legend', () => {
    const { legend, colour_of } = colour_values(objects([1, 1, [2], 3]), 'kind');
    expect(legend).toEqual([['1', PALETTE[0]], ['3', PALETTE[1]], ['[2]', PALETTE[2]]]);
    expect(colour_of(2)).toBe(PALETTE[2]);
    expect(colour_values(objects([1, 2]), '')).toMatchObject({ legend: [] });
  });
});
