import { describe, expect, it } from 'vitest';
import type { JsonValue } from '../database/records.ts';
import { group_properties, read_stats, stat_properties, stats_query } from './aggregate.ts';

const GEAR = {
  class: 'Gear',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'n', dataType: ['int'] },
    { name: 'price', dataType: ['number'] },
    { name: 'flag', dataType: ['boolean'] },
    { name: 'when', dataType: ['date'] },
    { name: 'maker', dataType: ['Maker'] },
    { name: 'place', dataType: ['geoCoordinates'] },
    { name: 'id2', dataType: ['uuid'] },
    { name: 'inner', dataType: ['object'], nestedProperties: [{ name: 'x', dataType: ['int'] }] },
  ],
};

describe('the statistics query', () => {
  const properties = stat_properties(GEAR);

  it('asks the aggregated properties by their type, and groups by single values only', () => {
    expect(properties).toEqual([
      { name: 'title', kind: 'text' }, { name: 'tags', kind: 'text' }, { name: 'n', kind: 'number' }, { name: 'price', kind: 'number' },
      { name: 'flag', kind: 'boolean' }, { name: 'when', kind: 'date' },
    ]);
    expect(group_properties(GEAR)).toEqual(['title', 'n', 'price', 'flag', 'when']);
  });

  it.each([
    ['all objects', '', null, '', '{ Aggregate { Gear { meta { count } n { count minimum maximum mean median mode } } } }'],
    ['a tenant, a filter and a grouping', 'a"b', '{path: ["n"], operator: Equal, valueInt: 1}', 'flag',
      '{ Aggregate { Gear(tenant: "a\\"b", where: {path: ["n"], operator: Equal, valueInt: 1}, groupBy: ["flag"], limit: 50) { groupedBy { value } meta { count } n { count minimum maximum mean median mode } } } }'],
  ])('%s', (_, tenant, where, group_by, text) => {
    expect(stats_query({ collection: 'Gear', tenant, where, group_by, properties: [{ name: 'n', kind: 'number' }] })).toBe(text);
  });

  it('asks texts their top values, booleans their shares, dates their range', () => {
    const text = stats_query({ collection: 'Gear', tenant: '', where: null, group_by: '', properties });
    expect(text).toContain('title { count topOccurrences(limit: 5) { value occurs } }');
    expect(text).toContain('flag { count totalTrue totalFalse percentageTrue percentageFalse }');
    expect(text).toContain('when { count minimum maximum median mode }');
  });
});

describe('reading the statistics', () => {
  const query = { collection: 'Gear', tenant: '', where: null, group_by: 'flag', properties: [{ name: 'n', kind: 'number' as const }, { name: 'title', kind: 'text' as const }, { name: 'flag', kind: 'boolean' as const }] };

  it('reads each group with its figures; missing figures are none', () => {
    const reply: { [key: string]: JsonValue } = {
      data: {
        Aggregate: {
          Gear: [
            { groupedBy: { value: 'true', path: ['flag'] }, meta: { count: 2 }, n: { count: 2, minimum: 1, maximum: 3, mean: 2, median: 2, mode: 1 }, title: { count: 2, topOccurrences: [{ value: 'a', occurs: 2 }] }, flag: { count: 2, totalTrue: 2, totalFalse: 0, percentageTrue: 1, percentageFalse: 0 } },
            { groupedBy: { value: 'false' }, meta: { count: 1 }, n: null, title: { count: 1, topOccurrences: null } },
          ],
        },
      },
    };
    const [first, second] = read_stats(reply, query);
    expect(first).toEqual({
      value: 'true',
      count: 2,
      properties: [
        { name: 'n', kind: 'number', count: 2, minimum: 1, maximum: 3, mean: 2, median: 2, mode: 1 },
        { name: 'title', kind: 'text', count: 2, top: [{ value: 'a', occurs: 2 }] },
        { name: 'flag', kind: 'boolean', count: 2, total_true: 2, total_false: 0, percentage_true: 1, percentage_false: 0 },
      ],
    });
    expect(second!.properties[0]).toEqual({ name: 'n', kind: 'number', count: null, minimum: null, maximum: null, mean: null, median: null, mode: null });
    expect(second!.properties[1]!.top).toEqual([]);
  });

  it.each([
    ['GraphQL errors', { errors: [{ message: 'no such property' }] }, 'no such property'],
    ['no list of groups', { data: { Aggregate: { Gear: {} } } }, 'Unexpected reply from Weaviate: the GraphQL "data.Aggregate.Gear" is not a list.'],
  ])('fails on %s', (_, reply, message) => {
    expect(() => read_stats(reply, query)).toThrow(message);
  });
});
