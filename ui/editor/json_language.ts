// JSON in the editor: colouring, folding, and a lint mark where the JSON reader fails, with the reader's
// own message.

import { json } from '@codemirror/lang-json';
import { linter, type Diagnostic } from '@codemirror/lint';
import type { LanguageSetup } from './editor_view.ts';
import { json_failure_offset } from './json_failure.ts';

/** The failure of a JSON text as the editor marks it, or none; an empty text passes when `allow_empty`. */
export function json_diagnostics(text: string, allow_empty: boolean): Diagnostic[] {
  if (allow_empty && text === '') return [];
  try {
    JSON.parse(text);
    return [];
  } catch (failure) {
    const at = json_failure_offset(text) ?? 0;
    const message = failure instanceof Error ? failure.message : String(failure);
    return [{ from: at, to: Math.min(at + 1, text.length), severity: 'error', message }];
  }
}

export function json_setup(allow_empty: boolean): LanguageSetup {
  return {
    extensions: (held) => [json(), linter(() => json_diagnostics(held(), allow_empty), { delay: 400 })],
  };
}
