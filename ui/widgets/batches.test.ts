import { describe, expect, test } from 'vitest';
import { BATCH_BUDGET_MS, next_batch_size } from './batches.ts';

describe('the size of the next batch', () => {
  test.each([
    // size, took (ms), next
    [100, BATCH_BUDGET_MS, 100], // on budget: unchanged
    [100, BATCH_BUDGET_MS * 4, 25], // four times too slow: a quarter
    [100, BATCH_BUDGET_MS / 4, 200], // much faster: grows, but at most twofold
    [100, 0, 200], // too fast to measure: no division by zero
    [20, 1000, 10], // a stall: never below the smallest batch
    [1500, 1, 2000], // never above the largest
  ])('%i entries in %f ms -> %i', (size, took, next) => {
    expect(next_batch_size(size, took)).toBe(next);
  });
});
