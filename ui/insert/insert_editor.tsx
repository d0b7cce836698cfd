// The insert editor: a plain text area for texts of ordinary length; a long text (an import of many rows)
// is edited through a window of a thousand lines that follows the scrolling, with a line slider to move
// through the whole text. A text area laying out a million lines would hold the page for many seconds.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { line_starts, line_window, needs_window, splice_window, WINDOW_LINES, type LineWindow } from './editor_window.ts';

interface EditorProps {
  text: string;
  on_change: (text: string) => void;
}

/** Lines from the window's edge at which the window moves along. */
const EDGE_LINES = 150;

function PlainEditor({ text, on_change }: EditorProps) {
  return (
    <textarea
      class="insert-editor"
      aria-label="JSON editor"
      spellcheck={false}
      value={text}
      onInput={(e) => on_change(e.currentTarget.value)}
    />
  );
}

interface WindowState {
  /** The text the window belongs to. */
  text: string;
  /** Line starts of `text`; none while an edit has made them stale. */
  starts: number[] | null;
  window: LineWindow;
  line_count: number;
}

function WindowedEditor({ text, on_change }: EditorProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  const held = useRef<WindowState | null>(null);
  const [shown, set_shown] = useState<{ first: number; last: number; count: number }>({ first: 0, last: 0, count: 0 });

  const starts_of = (state: WindowState): number[] => {
    if (!state.starts) {
      state.starts = line_starts(state.text);
      state.line_count = state.starts.length;
    }
    return state.starts;
  };

  /** Moves the window so that it begins near `first`, keeping the selection and the line at the top in place. */
  const move_window = (first: number, top_line: number | null) => {
    const element = area.current;
    const state = held.current;
    if (!element || !state) return;
    const starts = starts_of(state);
    const before = state.window;
    const selection = [before.start + element.selectionStart, before.start + element.selectionEnd] as const;
    const next = line_window(starts, state.text.length, first);
    state.window = next;
    element.value = state.text.slice(next.start, next.end);
    if (selection[0] >= next.start && selection[1] <= next.end && document.activeElement === element) {
      element.setSelectionRange(selection[0] - next.start, selection[1] - next.start);
    }
    const line_height = parseFloat(getComputedStyle(element).lineHeight) || 21;
    element.scrollTop = top_line === null ? 0 : (top_line - next.first) * line_height;
    set_shown({ first: next.first, last: next.last, count: state.line_count });
  };

  // A text that did not come from this editor's own edits starts a new window at the top.
  useLayoutEffect(() => {
    if (held.current && held.current.text === text) return;
    const starts = line_starts(text);
    held.current = { text, starts, window: line_window(starts, text.length, 0), line_count: starts.length };
    const element = area.current;
    if (element) {
      element.value = text.slice(held.current.window.start, held.current.window.end);
      element.scrollTop = 0;
    }
    set_shown({ first: held.current.window.first, last: held.current.window.last, count: starts.length });
  }, [text]);

  useEffect(() => () => void (held.current = null), []);

  const on_input = (edited: string) => {
    const state = held.current;
    if (!state) return;
    const next_text = splice_window(state.text, state.window, edited);
    state.text = next_text;
    state.window = { ...state.window, end: state.window.start + edited.length };
    state.starts = null;
    on_change(next_text);
  };

  const on_scroll = () => {
    const element = area.current;
    const state = held.current;
    if (!element || !state) return;
    const line_height = parseFloat(getComputedStyle(element).lineHeight) || 21;
    const top_line = state.window.first + element.scrollTop / line_height;
    const near_top = element.scrollTop < EDGE_LINES * line_height && state.window.first > 0;
    const near_bottom =
      element.scrollTop + element.clientHeight > element.scrollHeight - EDGE_LINES * line_height && state.window.last < state.line_count;
    if (!near_top && !near_bottom) return;
    const visible = element.clientHeight / line_height;
    move_window(top_line + visible / 2 - WINDOW_LINES / 2, top_line);
  };

  return (
    <div class="insert-editor-window" data-lines={shown.count}>
      <textarea
        ref={area}
        class="insert-editor windowed"
        aria-label="JSON editor"
        aria-describedby="insert-editor-position"
        spellcheck={false}
        wrap="off"
        onInput={(e) => on_input(e.currentTarget.value)}
        onScroll={on_scroll}
      />
      <div class="insert-editor-nav">
        <span id="insert-editor-position" class="hint">
          Lines {(shown.first + 1).toLocaleString('en-US')}–{shown.last.toLocaleString('en-US')} of {shown.count.toLocaleString('en-US')}
        </span>
        <input
          type="range"
          class="insert-editor-slider"
          aria-label="Go to line"
          min={1}
          max={Math.max(1, shown.count)}
          value={shown.first + 1}
          onInput={(e) => move_window(Number(e.currentTarget.value) - 1, null)}
        />
      </div>
    </div>
  );
}

export function InsertEditor({ text, on_change }: EditorProps) {
  const windowed = useRef(false);
  windowed.current = needs_window(text, windowed.current);
  return windowed.current ? <WindowedEditor text={text} on_change={on_change} /> : <PlainEditor text={text} on_change={on_change} />;
}
