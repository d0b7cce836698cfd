import { describe, expect, it } from 'vitest';
import { shared_hits } from './side_by_side.ts';

describe('the hits more than one search finds', () => {
  const listed = (...ids: string[]) => ({ objects: ids.map((id) => ({ title: id, _additional: { id } })) });
  it.each([
    ['none shared', listed('a'), listed('b'), listed('c'), {}],
    ['one in two columns, one in all three', listed('a', 'b'), listed('b', 'c'), listed('c', 'b'), { b: ['keyword', 'semantic', 'hybrid'], c: ['semantic', 'hybrid'] }],
    ['a repeat within one column is not a second column', listed('a', 'a'), listed(), listed(), {}],
    ['objects without an id are never marked', listed(''), listed(''), listed(), {}],
  ])('%s', (_, keyword, semantic, hybrid, expected) => {
    expect(Object.fromEntries(shared_hits({ keyword, semantic, hybrid }))).toEqual(expected);
  });
});
