import { describe, expect, it } from 'vitest';
import { count_lines, line_starts, line_window, needs_window, PLAIN_BELOW_LINES, splice_window, WINDOWED_ABOVE_CHARS, WINDOWED_ABOVE_LINES } from './editor_window.ts';

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join('\n');

describe('line arithmetic', () => {
  it.each([
    ['', [0]],
    ['a', [0]],
    ['a\nbc\n', [0, 2, 5]],
    ['\n\n', [0, 1, 2]],
  ])('line_starts(%j)', (text, starts) => {
    expect(line_starts(text)).toEqual(starts);
    expect(count_lines(text)).toBe(starts.length);
  });

  it('count_lines stops past its cap', () => expect(count_lines(lines(100), 10)).toBe(11));

  it('a window holds whole lines and clamps at both ends', () => {
    const text = lines(10);
    const starts = line_starts(text);
    const middle = line_window(starts, text.length, 3, 4);
    expect(middle).toMatchObject({ first: 3, last: 7 });
    expect(text.slice(middle.start, middle.end)).toBe('line 3\nline 4\nline 5\nline 6');
    const end = line_window(starts, text.length, 9, 4);
    expect(end).toMatchObject({ first: 6, last: 10, end: text.length });
    expect(line_window(starts, text.length, -5, 4)).toMatchObject({ first: 0, start: 0 });
    expect(line_window(starts, text.length, 0, 40)).toEqual({ first: 0, last: 10, start: 0, end: text.length });
  });

  it('an edit of the window splices into the whole text', () => {
    const text = lines(10);
    const window = line_window(line_starts(text), text.length, 2, 2);
    expect(splice_window(text, window, 'changed\nand added')).toBe(text.replace('line 2\nline 3', 'changed\nand added'));
  });

  it('long texts are windowed, with a margin before they go back', () => {
    expect(needs_window(lines(100), false)).toBe(false);
    expect(needs_window(lines(WINDOWED_ABOVE_LINES + 1), false)).toBe(true);
    expect(needs_window('x'.repeat(WINDOWED_ABOVE_CHARS + 1), false)).toBe(true);
    expect(needs_window(lines(PLAIN_BELOW_LINES + 10), true)).toBe(true);
    expect(needs_window(lines(PLAIN_BELOW_LINES - 10), true)).toBe(false);
  });
});
