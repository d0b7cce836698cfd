// A streamed import's batch: the rows of the source it covers, the objects sent for them, and the mapping
// of the server's answer (object by object, in the order sent) back to the source's lines.

import type { RefusedRow } from './insert_state.ts';

/** A refused row with its text in the source (for the file of refused rows). */
export interface RefusedSourceRow extends RefusedRow {
  text: string;
}

export interface Batch {
  /** The first row it covers (from 0) and how many: refused and unreadable ones included. */
  first: number;
  count: number;
  objects: Record<string, unknown>[];
  /** The line and text of each object sent. */
  lines: number[];
  texts: string[];
  /** Records that could not be read as rows: covered, not sent. */
  unread: RefusedSourceRow[];
  /** Source characters of the objects sent. */
  chars: number;
}

export const new_batch = (first: number): Batch => ({ first, count: 0, objects: [], lines: [], texts: [], unread: [], chars: 0 });

/** The rows of a batch refused by the server (its refusal per object sent) or unreadable, in source order. */
export function refused_rows(batch: Batch, refusals: readonly (string | null)[]): RefusedSourceRow[] {
  const refused: RefusedSourceRow[] = [...batch.unread];
  refusals.forEach((message, i) => {
    if (message !== null) refused.push({ line: batch.lines[i]!, message, text: batch.texts[i]! });
  });
  return refused.sort((a, b) => a.line - b.line);
}

/** The first and last line a batch covers. */
export function batch_lines(batch: Batch): { first_line: number; last_line: number } {
  const lines = [...batch.lines, ...batch.unread.map((row) => row.line)];
  return { first_line: Math.min(...lines), last_line: Math.max(...lines) };
}
