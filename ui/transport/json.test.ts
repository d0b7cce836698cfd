import { describe, expect, it } from 'vitest';
import { compact_json, member_names, pretty_json, read_json, write_json } from './json.ts';

describe('pretty_json', () => {
  it('writes one member or element per line, two blanks deeper than the container, no final line feed', () => {
    const value = { name: 'Article', list: [1, 'two', null, true, { deep: [] }], empty: {}, none: [] };
    expect(pretty_json(value)).toBe(
      [
        '{',
        '  "name": "Article",',
        '  "list": [',
        '    1,',
        '    "two",',
        '    null,',
        '    true,',
        '    {',
        '      "deep": []',
        '    }',
        '  ],',
        '  "empty": {},',
        '  "none": []',
        '}',
      ].join('\n'),
    );
  });

  it.each([
    ['a whole double', 1.0, '1'],
    ['a fraction', 0.1, '0.1'],
    ['a sum that is not one tenth', 0.1 + 0.2, '0.30000000000000004'],
    ['a large number', 1e21, '1e+21'],
    ['a large integer', 123456789012345680000, '123456789012345680000'],
    ['the smallest double', 5e-324, '5e-324'],
    ['the largest double', Number.MAX_VALUE, '1.7976931348623157e+308'],
    ['negative zero', -0, '0'],
    ['not a number', Number.NaN, 'null'],
    ['a string with quotes, a line feed and a control character', 'a"b\nc\u0001', '"a\\"b\\nc\\u0001"'],
    ['a lone surrogate', '\ud800', '"\\ud800"'],
    ['null', null, 'null'],
    ['an empty object', {}, '{}'],
    ['an empty array', [], '[]'],
  ])('%s', (_, value, text) => {
    expect(pretty_json(value)).toBe(text);
    expect(write_json(value, '  ')).toBe(text);
  });

  it('numbers read from text come out in their shortest form', () => {
    expect(compact_json(read_json('[1.0, 2.50, 1E2, -0.0, 1e-7, 12345678901234567890]'))).toBe('[1,2.5,100,0,1e-7,12345678901234567000]');
  });

  it('leaves out members that JSON cannot hold, as the platform writer does', () => {
    const value = { a: undefined, b: () => 1, c: [undefined], d: 1 };
    expect(write_json(value, '  ')).toBe(JSON.stringify(value, null, 2));
    expect(write_json(value, '')).toBe('{"c":[null],"d":1}');
  });

  it('a container that holds itself is written as null instead of failing', () => {
    const value: Record<string, unknown> = { a: 1 };
    value.self = value;
    expect(write_json(value, '')).toBe('{"a":1,"self":null}');
  });

  it('nesting deeper than the platform writer copes with is still written', () => {
    const depth = 5000;
    const text = '['.repeat(depth) + ']'.repeat(depth);
    const value = read_json(text);
    expect(() => JSON.stringify(value, null, 2)).toThrow(RangeError);
    expect(compact_json(value)).toBe(text);
    const pretty = pretty_json(value);
    expect(pretty.startsWith('[\n  [\n    [')).toBe(true);
    expect(pretty.split('\n')).toHaveLength(2 * depth - 1);
  });

  it('nesting whose indentation alone would outgrow the longest text is written compact', () => {
    const depth = 20000;
    const text = '['.repeat(depth) + ']'.repeat(depth);
    expect(pretty_json(read_json(text))).toBe(text);
  });

  it('a text that would grow beyond the limit gives null, so that callers can fall back', () => {
    expect(write_json({ a: [1, 2, 3] }, '  ', 10)).toBeNull();
    expect(write_json({ a: [1, 2, 3] }, '', 100)).toBe('{"a":[1,2,3]}');
  });

  it('agrees with the platform writer on values without integer-like member names', () => {
    const values = [
      { classes: [{ class: 'A', properties: [{ name: 'x', dataType: ['text'] }], vectorIndexConfig: { pq: { enabled: false } } }] },
      [[], [[]], {}, [{}], 'text', 0, -1.5, false],
      { 'quote"name': { 'line\nname': 'é ü 日本 🚀' } },
      'only a string',
    ];
    for (const value of values) {
      expect(write_json(value, '  ')).toBe(JSON.stringify(value, null, 2));
      expect(write_json(value, '')).toBe(JSON.stringify(value));
    }
  });
});

describe('read_json keeps the member order of the text', () => {
  it.each([
    ['integer-like names after others', '{"b":1,"10":2,"a":3,"2":4}', ['b', '10', 'a', '2']],
    ['integer-like names in descending order', '{"10":1,"9":2,"0":3}', ['10', '9', '0']],
    ['a name written with escaped digits', '{"b":1,"\\u0031\\u0030":2}', ['b', '10']],
    ['names that only look like integers', '{"z":1,"01":2,"-1":3,"1.5":4}', ['z', '01', '-1', '1.5']],
    ['a repeated name: its first place, its last value', '{"a":1,"1":2,"a":3}', ['a', '1']],
  ])('%s', (_, text, names) => {
    const value = read_json(text) as object;
    expect(member_names(value)).toEqual(names);
    expect(compact_json(value)).toBe(
      `{${names.map((n) => `${JSON.stringify(n)}:${JSON.stringify((JSON.parse(text) as Record<string, unknown>)[n])}`).join(',')}}`,
    );
  });

  it('in nested objects and arrays, and in pretty text', () => {
    const text = '{"data":{"Get":{"Thing":[{"title":"x","3":{"b":1,"2":[{"y":1,"1":2}]}}]}},"errors":[]}';
    const value = read_json(text);
    expect(compact_json(value)).toBe(text);
    expect(pretty_json(read_json('{"title":"x","3":{"b":1,"2":[{"y":1,"1":2}]}}'))).toBe(
      [
        '{',
        '  "title": "x",',
        '  "3": {',
        '    "b": 1,',
        '    "2": [',
        '      {',
        '        "y": 1,',
        '        "1": 2',
        '      }',
        '    ]',
        '  }',
        '}',
      ].join('\n'),
    );
  });

  it('reads "__proto__" as an ordinary member and leaves the prototype alone', () => {
    const value = read_json('{"__proto__":{"polluted":true},"1":2}') as Record<string, unknown>;
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(Object.hasOwn(value, '__proto__')).toBe(true);
    expect((value as { polluted?: unknown }).polluted).toBeUndefined();
    expect(compact_json(value)).toBe('{"__proto__":{"polluted":true},"1":2}');
  });

  it('reads strings with escapes and numbers of every form as the platform reader does', () => {
    const text = '{"s":"a\\"b\\\\c\\u00e9\\n","n":[-0.5e-3,1E+2,0],"t":true,"f":false,"z":null,"1":" "}';
    expect(read_json(text)).toEqual(JSON.parse(text));
  });

  it('an object changed after reading is written with its current members', () => {
    const value = read_json('{"b":1,"1":2,"a":3}') as Record<string, unknown>;
    delete value.a;
    value.c = 4;
    expect(member_names(value)).toEqual(['b', '1', 'c']);
  });

  it.each(['', '{', '{"a":1,}', 'NaN', "{'a':1}", '[1] [2]'])('fails on %j with the platform reader\'s message', (text) => {
    let expected = '';
    try {
      JSON.parse(text);
    } catch (e) {
      expected = (e as Error).message;
    }
    expect(() => read_json(text)).toThrow(expected);
    expect(() => read_json(text)).toThrow(SyntaxError);
  });
});
