// The rows of a streamed import's batch as the source has them, and the mapping of the server's answer
// (object by object, in the order sent) back to the source's lines.

import type { RefusedRow } from './insert_state.ts';

/** A refused row with its text in the source (for the file of refused rows). */
export interface RefusedSourceRow extends RefusedRow {
  text: string;
}

export interface BatchRows {
  /** The line and text of each object sent. */
  lines: number[];
  texts: string[];
  /** Records that could not be read as rows: covered, not sent. */
  unread: RefusedSourceRow[];
}

/** The rows of a batch refused by the server (its refusal per object sent) or unreadable, in source order. */
export function refused_rows(batch: BatchRows, refusals: readonly (string | null)[]): RefusedSourceRow[] {
  const refused: RefusedSourceRow[] = [...batch.unread];
  refusals.forEach((message, i) => {
    if (message !== null) refused.push({ line: batch.lines[i]!, message, text: batch.texts[i]! });
  });
  return refused.sort((a, b) => a.line - b.line);
}

/** The first and last line a batch covers. */
export function batch_lines(batch: BatchRows): { first_line: number; last_line: number } {
  let first_line = Number.POSITIVE_INFINITY;
  let last_line = 0;
  for (const line of [...batch.lines, ...batch.unread.map((row) => row.line)]) {
    first_line = Math.min(first_line, line);
    last_line = Math.max(last_line, line);
  }
  return { first_line, last_line };
}
