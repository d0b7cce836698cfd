import { describe, expect, it } from 'vitest';
import { ChangeSet, EditorState } from '@codemirror/state';
import { apply_changes } from './editor_view.ts';

describe('apply_changes', () => {
  it('gives the text of the document after any edits', () => {
    // A seeded sequence of inserts, deletions and replacements, several per change set.
    let seed = 7;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    let state = EditorState.create({ doc: 'line one\nline two\n\nline four' });
    let text = state.doc.toString();
    for (let round = 0; round < 300; round++) {
      const length = state.doc.length;
      const specs = [];
      let at = 0;
      for (let k = random(3) + 1; k > 0 && at <= length; k--) {
        const from = at + random(Math.max(1, length - at + 1));
        const to = Math.min(length, from + random(4));
        specs.push({ from, to, insert: ['', 'x', '\n', 'ab\ncd', '{"k": 1}'][random(5)]! });
        at = to + 1;
      }
      const changes = ChangeSet.of(specs.filter((s) => s.from <= length), length);
      text = apply_changes(text, changes);
      state = state.update({ changes }).state;
      expect(text).toBe(state.doc.toString());
    }
  });
});
