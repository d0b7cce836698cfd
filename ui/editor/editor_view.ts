// The code editor itself, loaded on demand: one CodeMirror view over the whole text, with colouring,
// bracket matching, folding, find and replace, undo, and a language's lint and completion.
//
// The text is kept as one string beside the editor's document and changed in place by every edit (the
// unchanged parts are shared, not copied), so that the owner is told the whole text on each keystroke
// without the editor writing out a long document each time.

import { EditorState, type ChangeSet, type Extension } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  tooltips,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from '@codemirror/commands';
import { bracketMatching, foldGutter, foldKeymap, HighlightStyle, indentOnInput, syntaxHighlighting } from '@codemirror/language';
import { autocompletion } from '@codemirror/autocomplete';
import { search, searchKeymap } from '@codemirror/search';
import { lintKeymap } from '@codemirror/lint';
import { tags } from '@lezer/highlight';

/** What a language adds to an editor; `held` gives the editor's whole text as one string. */
export interface LanguageSetup {
  extensions(held: () => string): Extension[];
  /** Hands a GraphQL introspection result (or none) to the language, for completion and validation. */
  set_schema?(view: EditorView, introspection: unknown): void;
}

export interface EditorOptions {
  parent: HTMLElement;
  text: string;
  /** The accessible name, or the id of the element that names the editor. */
  label?: string;
  labelled_by?: string;
  /** The id of the element that describes the keyboard use. */
  described_by: string;
  on_change(text: string): void;
  /** Ctrl+Enter (Cmd+Enter on macOS). */
  on_run?: () => void;
}

export interface EditorHandle {
  /** Shows a text that did not come from the editor's own edits, as a new document. */
  set_text(text: string): void;
  /** Shows a text that did not come from the editor's own edits as one edit of the document, which Ctrl+Z undoes. */
  replace_text(text: string): void;
  set_schema(introspection: unknown): void;
  focus(): void;
  destroy(): void;
}

/** The text after a change set, built from the text before it: unchanged parts are sliced, not copied. */
export function apply_changes(text: string, changes: ChangeSet): string {
  let result = '';
  let position = 0;
  changes.iterChanges((from, to, _from_b, _to_b, inserted) => {
    result += text.slice(position, from) + inserted.toString();
    position = to;
  });
  return result + text.slice(position);
}

// Colours come from the design tokens, so both themes apply without a new editor.
const highlight = HighlightStyle.define([
  { tag: [tags.propertyName, tags.attributeName], color: 'var(--syntax-key)' },
  { tag: [tags.string, tags.special(tags.string)], color: 'var(--syntax-string)' },
  { tag: [tags.number, tags.integer, tags.float], color: 'var(--syntax-number)' },
  { tag: [tags.bool, tags.null, tags.keyword, tags.definitionKeyword, tags.operatorKeyword], color: 'var(--syntax-keyword)' },
  { tag: [tags.atom, tags.typeName, tags.special(tags.name)], color: 'var(--syntax-name)' },
  { tag: [tags.variableName, tags.modifier], color: 'var(--syntax-variable)' },
  { tag: [tags.punctuation, tags.separator, tags.brace, tags.paren, tags.squareBracket], color: 'var(--syntax-punctuation)' },
  { tag: tags.comment, color: 'var(--syntax-comment)', fontStyle: 'italic' },
  { tag: tags.invalid, color: 'var(--syntax-error)' },
]);

const theme = EditorView.theme({
  '&': { height: '100%', color: 'var(--text-strong)', backgroundColor: 'transparent' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'var(--mono)', fontSize: '14px', lineHeight: '1.55' },
  '.cm-content': { padding: '12px 0', caretColor: 'var(--editor-cursor)' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--editor-cursor)', borderLeftWidth: '2px' },
  '.cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-content ::selection': {
    backgroundColor: 'var(--editor-selection)',
  },
  '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: 'var(--editor-active-line)' },
  '.cm-gutters': { backgroundColor: 'transparent', color: 'var(--text-muted)', borderRight: '1px solid var(--border)' },
  '.cm-activeLineGutter': { color: 'var(--text-soft)' },
  '&.cm-focused .cm-matchingBracket': { backgroundColor: 'var(--editor-match)', outline: '1px solid var(--editor-match-edge)' },
  '&.cm-focused .cm-nonmatchingBracket': { color: 'var(--syntax-error)' },
  '.cm-searchMatch': { backgroundColor: 'var(--editor-match)', outline: '1px solid var(--editor-match-edge)' },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: 'var(--editor-selection)' },
  '.cm-foldPlaceholder': { backgroundColor: 'var(--chip-bg)', border: '1px solid var(--border)', color: 'var(--text-soft)' },
  '.cm-panels': { backgroundColor: 'var(--surface-strong)', color: 'var(--text-strong)' },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--border)' },
  '.cm-panels.cm-panels-bottom': { borderTop: '1px solid var(--border)' },
  '.cm-panel input, .cm-panel button, .cm-panel label': { fontSize: '14px' },
  '.cm-textfield': { width: 'auto', padding: '4px 8px', backgroundColor: 'var(--field-bg)', color: 'var(--text-strong)', border: '1px solid var(--border)' },
  '.cm-button': { minHeight: '0', padding: '4px 10px', backgroundImage: 'none', backgroundColor: 'var(--control-bg)', color: 'var(--text-soft)', border: '1px solid var(--border)', boxShadow: 'none' },
  '.cm-lintRange-error': { backgroundImage: 'none', textDecoration: 'underline wavy var(--syntax-error)', textUnderlineOffset: '3px' },
  '.cm-lintPoint-error:after': { borderBottomColor: 'var(--syntax-error)' },
  '.cm-tooltip': { backgroundColor: 'var(--bg)', color: 'var(--text-strong)', border: '1px solid var(--border)', borderRadius: 'var(--radius-sm)' },
  '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: 'var(--active-bg)', color: 'var(--text-strong)' },
  '.cm-completionDetail': { color: 'var(--text-muted)' },
  '.cm-diagnostic-error': { borderLeftColor: 'var(--syntax-error)' },
});

export function create_editor(options: EditorOptions, language: LanguageSetup): EditorHandle {
  let held = options.text.includes('\r') ? EditorState.create({ doc: options.text }).doc.toString() : options.text;
  const attributes: Record<string, string> = { 'aria-describedby': options.described_by };
  if (options.label) attributes['aria-label'] = options.label;
  if (options.labelled_by) attributes['aria-labelledby'] = options.labelled_by;
  const run = options.on_run;

  const extensions: Extension[] = [
    lineNumbers(),
    foldGutter(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    indentOnInput(),
    // Brackets are matched, not closed automatically: typed text is exactly what arrives, so that
    // select-all and typing replace the whole text rather than wrapping it.
    bracketMatching(),
    autocompletion(),
    highlightActiveLine(),
    search({ top: true }),
    // Tooltips go on the page, so that the editor's own box (which clips, to be resizable) does not cut them.
    tooltips({ parent: document.body }),
    syntaxHighlighting(highlight),
    theme,
    EditorView.contentAttributes.of(attributes),
    keymap.of([
      ...(run ? [{ key: 'Mod-Enter', run: () => (run(), true) }] : []),
      ...defaultKeymap,
      ...searchKeymap,
      ...historyKeymap,
      ...foldKeymap,
      ...lintKeymap,
      indentWithTab,
    ]),
    EditorView.updateListener.of((update) => {
      if (!update.docChanged) return;
      held = apply_changes(held, update.changes);
      options.on_change(held);
    }),
    language.extensions(() => held),
  ];
  const make_state = (text: string) => EditorState.create({ doc: text, extensions });

  const view = new EditorView({ state: make_state(held), parent: options.parent });
  // Tab moves on to the next control until the user asks for Tab to indent (Ctrl+M); then Escape
  // followed by Tab still leaves the editor.
  view.setTabFocusMode(true);
  if (held !== options.text) options.on_change(held);

  return {
    set_text(text) {
      if (text === held) return;
      const state = make_state(text);
      held = text.includes('\r') ? state.doc.toString() : text;
      view.setState(state);
      if (held !== text) options.on_change(held);
    },
    replace_text(text) {
      if (text === held) return;
      // An edit of its own in the undo history, not joined with the typing before or after it.
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: text },
        selection: { anchor: 0 },
        scrollIntoView: true,
        annotations: isolateHistory.of('full'),
      });
    },
    set_schema(introspection) {
      language.set_schema?.(view, introspection);
    },
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
