import { describe, expect, it } from 'vitest';
import { json_diagnostics } from './json_language.ts';
import { json_failure_offset } from './json_failure.ts';

/** The position the platform's reader names in its message, when it names one. */
function reader_position(text: string): number | null {
  try {
    JSON.parse(text);
    return null;
  } catch (failure) {
    const named = /at position (\d+)/.exec((failure as Error).message);
    return named ? Number(named[1]) : null;
  }
}

describe('json_failure_offset', () => {
  it.each([
    ['{ not json', 2],
    ['', 0],
    [' \n ', 3],
    ['[1,]', 3],
    ['{"a":1,}', 7],
    ['01', 1],
    ['[1 2]', 3],
    ['"\\x"', 2],
    ['"a\nb"', 2],
    ['{"a" 1}', 5],
    ['tru', 3],
    ['[', 1],
    ['{"a":', 5],
    ['-', 1],
    ['1.', 2],
    ['1e+', 3],
    ['[1]x', 3],
    ['"abc', 4],
    ['{1:2}', 1],
    ['[.5]', 1],
    ['"\\u12G4"', 5],
    ['{"a": [true, false, nul]}', 23],
    ['[1, 2,\n  3 4]', 11],
  ])('%j fails at %i, where the reader says it fails', (text, offset) => {
    expect(json_failure_offset(text)).toBe(offset);
    const named = reader_position(text);
    if (named !== null) expect(named).toBe(offset);
  });

  it.each(['{}', '[]', ' {"a": [1, -2.5e-3, "x\\u00e9\\n", true, false, null, {"b": {}}]} ', '"\\/"', '0', '-0.0E+1'])('%j is JSON', (text) => {
    expect(json_failure_offset(text)).toBeNull();
    expect(() => JSON.parse(text)).not.toThrow();
  });
});

describe('json_diagnostics', () => {
  it('marks one character at the failure with the reader\'s message; an empty text passes only when allowed', () => {
    let message = '';
    try {
      JSON.parse('[1 2]');
    } catch (failure) {
      message = (failure as Error).message;
    }
    expect(json_diagnostics('[1 2]', true)).toEqual([{ from: 3, to: 4, severity: 'error', message }]);
    expect(json_diagnostics('[1', true)).toMatchObject([{ from: 2, to: 2 }]);
    expect(json_diagnostics('', true)).toEqual([]);
    expect(json_diagnostics('', false)).toMatchObject([{ from: 0, to: 0 }]);
    expect(json_diagnostics('{"a": 1}', false)).toEqual([]);
  });
});
