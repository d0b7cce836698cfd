import { describe, expect, it } from 'vitest';
import { blank_properties, insert_template, neutral_value } from './templates.ts';

const NOW = () => new Date(Date.UTC(2024, 4, 1, 9, 30, 0, 0));

const COLLECTION = {
  class: 'Article',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'count', dataType: ['int'] },
    { name: 'tags', dataType: ['text[]'] },
  ],
};

describe('blank_properties', () => {
  it.each([
    ['int', 0],
    ['number', 0],
    ['boolean', false],
    ['date', '2024-05-01T09:30:00.000Z'],
    ['text[]', []],
    ['text[]x', []],
    ['int[]', []],
    ['uuid[]', []],
    ['text', ''],
    ['uuid', ''],
    ['Article', ''],
    ['INT', ''],
    ['geoCoordinates', ''],
  ])('the neutral value of %s', (type, value) => {
    expect(neutral_value(type, NOW)).toEqual(value);
  });

  it('follows the property order; a missing or empty dataType is text; a later property of one name replaces the value in place', () => {
    const map = blank_properties(
      {
        class: 'C',
        properties: [
          { name: 'b', dataType: ['int'] },
          { name: 'a' },
          { name: 'c', dataType: [] },
          { name: 'b', dataType: ['boolean'] },
          { name: 'd', dataType: ['date'] },
        ],
      },
      NOW,
    );
    expect(Object.entries(map)).toEqual([
      ['b', false],
      ['a', ''],
      ['c', ''],
      ['d', '2024-05-01T09:30:00.000Z'],
    ]);
  });

  it.each([[null], [{ class: 'C' }], [{ class: 'C', properties: [] }], [{ class: 'C', properties: 'odd' }]])('is empty for %j', (collection) => {
    expect(blank_properties(collection)).toEqual({});
  });

  it('takes the time when the template is built', () => {
    const before = Date.now();
    const value = blank_properties({ properties: [{ name: 'd', dataType: ['date'] }] }).d as string;
    expect(value).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Date.parse(value)).toBeGreaterThanOrEqual(before - 1);
  });
});

describe('insert_template', () => {
  it('schema mode is the fourteen-line class template, whatever the collection', () => {
    const expected = [
      '{',
      '  "class": "MyClass",',
      '  "description": "Describe this class",',
      '  "vectorizer": "none",',
      '  "properties": [',
      '    {',
      '      "name": "title",',
      '      "dataType": [',
      '        "text"',
      '      ],',
      '      "description": "Sample text field"',
      '    }',
      '  ]',
      '}',
    ].join('\n');
    expect(insert_template('schema', null)).toBe(expected);
    expect(insert_template('schema', COLLECTION)).toBe(expected);
    expect(expected.split('\n')).toHaveLength(14);
  });

  it('batch mode with a collection is a one-element list of its blank properties, in seven lines', () => {
    const text = insert_template('batch', COLLECTION);
    expect(text).toBe(['[', '  {', '    "title": "",', '    "count": 0,', '    "tags": []', '  }', ']'].join('\n'));
    expect(text.split('\n')).toHaveLength(7);
  });

  it('batch mode without a collection is an objects wrapper with one sample object', () => {
    expect(JSON.parse(insert_template('batch', null))).toEqual({ objects: [{ class: 'MyClass', properties: { title: 'Sample title' } }] });
    expect(insert_template('batch', null).split('\n')).toHaveLength(10);
  });

  it('object mode holds the class and its blank properties', () => {
    expect(insert_template('object', COLLECTION)).toBe(
      ['{', '  "class": "Article",', '  "properties": {', '    "title": "",', '    "count": 0,', '    "tags": []', '  }', '}'].join('\n'),
    );
    expect(insert_template('object', null)).toBe('{\n  "class": "MyClass",\n  "properties": {}\n}');
  });

  it('has no trailing line break', () => {
    for (const mode of ['schema', 'object', 'batch'] as const) expect(insert_template(mode, COLLECTION).endsWith('\n')).toBe(false);
  });
});
