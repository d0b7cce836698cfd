// The arithmetic of the large-text editor: a long text is edited through a window of whole lines, so
// that the page lays out only a few hundred lines however long the text is.

/** Texts with more lines than this are edited through a window. */
export const WINDOWED_ABOVE_LINES = 10000;
/** Texts longer than this (characters) are edited through a window whatever their line count. */
export const WINDOWED_ABOVE_CHARS = 1 << 20;
/** A windowed text goes back to the plain editor below this many lines (and half the character limit). */
export const PLAIN_BELOW_LINES = 5000;
/** Lines held by the window. */
export const WINDOW_LINES = 1000;

/** The number of lines of a text, counting no further than `cap` (then `cap + 1`). */
export function count_lines(text: string, cap = Number.POSITIVE_INFINITY): number {
  let lines = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    if (++lines > cap) return lines;
  }
  return lines;
}

/** Whether a text is edited through a window; `windowed` is the current choice, kept between the two thresholds. */
export function needs_window(text: string, windowed: boolean): boolean {
  if (windowed) return text.length >= WINDOWED_ABOVE_CHARS / 2 || count_lines(text, PLAIN_BELOW_LINES) >= PLAIN_BELOW_LINES;
  return text.length > WINDOWED_ABOVE_CHARS || count_lines(text, WINDOWED_ABOVE_LINES) > WINDOWED_ABOVE_LINES;
}

/** Line starts handed over by the writer of a text, taken by the first `line_starts` of that same text. */
let noted: { text: string; starts: number[] } | null = null;

/** Hands over the line starts of a text just written, so that the editor need not find them again. */
export function note_line_starts(text: string, starts: number[]): void {
  noted = { text, starts };
}

/** Appends to `starts` the offsets (plus `offset`) one past every line feed of `text`. */
export function push_line_starts(starts: number[], text: string, offset = 0): void {
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) starts.push(offset + at + 1);
}

/** The offset at which each line starts: 0, then one past every line feed. */
export function line_starts(text: string): number[] {
  if (noted !== null) {
    const held = noted;
    noted = null;
    if (held.text === text) return held.starts;
  }
  const starts = [0];
  push_line_starts(starts, text);
  return starts;
}

/** A window of whole lines: lines `first` to `last` (exclusive), held by the characters `start` to `end` (exclusive). */
export interface LineWindow {
  first: number;
  last: number;
  start: number;
  end: number;
}

/** The window of `size` lines that begins as close to line `first` as the text allows. */
export function line_window(starts: readonly number[], text_length: number, first: number, size = WINDOW_LINES): LineWindow {
  const count = starts.length;
  const begin = Math.max(0, Math.min(Math.floor(first), count - size));
  const last = Math.min(count, begin + size);
  // The line feed that ends the window's last line stays outside the window.
  const end = last < count ? starts[last]! - 1 : text_length;
  return { first: begin, last, start: starts[begin]!, end };
}

/** The text with the window's characters replaced by the edited window text. */
export function splice_window(text: string, window: Pick<LineWindow, 'start' | 'end'>, edited: string): string {
  return text.slice(0, window.start) + edited + text.slice(window.end);
}
