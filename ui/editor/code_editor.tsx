// The code editor of the insert view, the GraphQL console and the object edit box. Its code is loaded
// when the first editor is shown, so the first page stays small; until then the box is drawn empty.
// Should the code not load, a plain text area stands in, bound the same way.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { EditorHandle, EditorOptions, LanguageSetup } from './editor_view.ts';

export type EditorLanguage = 'json' | 'graphql';

export interface CodeEditorProps {
  /** The classes of the outer element (the view's own class for its editor). */
  class_name: string;
  language: EditorLanguage;
  text: string;
  on_change: (text: string) => void;
  label?: string;
  labelled_by?: string;
  /** JSON: whether an empty text is a valid document (the insert editor reads it as {}). */
  allow_empty?: boolean;
  /** GraphQL: the introspection result of the connected database, or none. */
  graphql_schema?: unknown;
  on_run?: () => void;
  /** Whether a text from outside (a choice of the console's history) is an edit that Ctrl+Z undoes, rather than a new document. */
  undoable?: boolean;
}

interface Loaded {
  create(options: EditorOptions, language: LanguageSetup): EditorHandle;
  setup(props: CodeEditorProps): LanguageSetup;
}

const loads = new Map<EditorLanguage, Promise<Loaded>>();

function load(language: EditorLanguage): Promise<Loaded> {
  let loading = loads.get(language);
  if (!loading) {
    loading =
      language === 'graphql'
        ? Promise.all([import('./editor_view.ts'), import('./graphql_language.ts')]).then(([editor, graphql]) => ({
            create: editor.create_editor,
            setup: () => graphql.graphql_setup(),
          }))
        : Promise.all([import('./editor_view.ts'), import('./json_language.ts')]).then(([editor, json]) => ({
            create: editor.create_editor,
            setup: (props: CodeEditorProps) => json.json_setup(props.allow_empty === true),
          }));
    // A failed load may succeed later (the next time an editor is shown).
    loading.catch(() => loads.delete(language));
    loads.set(language, loading);
  }
  return loading;
}

let next_id = 0;

export const KEYBOARD_HELP =
  'Tab moves to the next control. Ctrl+M (Shift+Alt+M on macOS) makes Tab indent; then Escape followed by Tab leaves the editor. Ctrl+F finds and replaces.';

export function CodeEditor(props: CodeEditorProps) {
  const mount = useRef<HTMLDivElement>(null);
  const editor = useRef<EditorHandle | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [help_id] = useState(() => `code-editor-help-${++next_id}`);
  const [state, set_state] = useState<'loading' | 'ready' | 'failed'>('loading');

  useEffect(() => {
    let gone = false;
    load(props.language).then(
      (loaded) => {
        if (gone || !mount.current) return;
        const now = latest.current;
        const options: EditorOptions = {
          parent: mount.current,
          text: now.text,
          described_by: help_id,
          on_change: (text) => latest.current.on_change(text),
        };
        if (now.label) options.label = now.label;
        if (now.labelled_by) options.labelled_by = now.labelled_by;
        if (now.on_run) options.on_run = () => latest.current.on_run?.();
        editor.current = loaded.create(options, loaded.setup(now));
        editor.current.set_schema(now.graphql_schema ?? null);
        set_state('ready');
      },
      () => !gone && set_state('failed'),
    );
    return () => {
      gone = true;
      editor.current?.destroy();
      editor.current = null;
    };
  }, [props.language]);

  // Applied before any further input is handled: the text drawn is then the latest the store holds, so
  // the editor's own edits come back as the text it already has and change nothing.
  useLayoutEffect(() => {
    if (latest.current.undoable) editor.current?.replace_text(props.text);
    else editor.current?.set_text(props.text);
  }, [props.text]);
  useEffect(() => editor.current?.set_schema(props.graphql_schema ?? null), [props.graphql_schema]);

  return (
    <div class={`code-editor ${props.class_name}`} aria-busy={state === 'loading'}>
      <span id={help_id} class="visually-hidden">
        {KEYBOARD_HELP}
      </span>
      {state === 'failed' ? (
        <textarea
          class="code-editor-fallback"
          aria-label={props.label}
          aria-labelledby={props.labelled_by}
          aria-describedby={help_id}
          spellcheck={false}
          value={props.text}
          onInput={(e) => props.on_change(e.currentTarget.value)}
        />
      ) : (
        <div ref={mount} class="code-editor-mount" />
      )}
    </div>
  );
}
