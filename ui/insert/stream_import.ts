// A streamed import as the page keeps it between its steps: the source and what its preview decided,
// kept per page (not in the state), and the steps that end or leave it. The preview is made in
// stream_preview.ts, the run in stream_run.ts.

import { cancel_request } from '../state/requests.ts';
import type { Store } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';
import { load_checkpoint } from './checkpoint.ts';
import type { RecordFormat } from './chunks.ts';
import type { FieldNameMap } from './inference.ts';
import { insert_part, type StreamImport } from './insert_state.ts';
import type { StreamSource } from './stream_source.ts';

/** Imports share one channel of the Insert view: a new one replaces the one in flight. */
export const IMPORT_CHANNEL = 'import';

/** What a run needs beyond the preview shown. */
export interface Prepared {
  source: StreamSource;
  format: RecordFormat;
  /** The CSV header line. */
  header: string;
  rename: FieldNameMap | null;
  /** The checkpoint's key. */
  key: string;
  /** The namespace of the ids derived from row numbers. */
  namespace: string;
  /** The refused rows' source text (a bounded number), for the file of refused rows. */
  refused_text: string[];
}

export const prepared = new WeakMap<Store, Prepared>();

export const write_stream = (wb: Workbench, change: Partial<StreamImport>): void =>
  wb.store.write(insert_part, (state) => (state.stream ? { stream: { ...state.stream, ...change } } : {}));

/** Picks the column the ids come from ('' derives them from the source and row number). */
export function set_id_column(wb: Workbench, column: string): void {
  write_stream(wb, { id_column: column });
}

/** Stops the import in flight; what the server answered is kept as the point to resume from. */
export function cancel_stream(wb: Workbench): void {
  cancel_request(wb, insert_part, { channel: IMPORT_CHANNEL });
  const source = prepared.get(wb.store);
  write_stream(wb, { stage: 'cancelled', seconds_left: null, resume_rows: source ? (load_checkpoint(source.key)?.rows ?? 0) : 0 });
}

/** Leaves the streamed import (its checkpoint is kept) and returns to the editor. */
export function close_stream(wb: Workbench): void {
  cancel_request(wb, insert_part, { channel: IMPORT_CHANNEL });
  prepared.delete(wb.store);
  wb.store.write(insert_part, { stream: null, import_source_name: '', import_notice: '' });
}

/** The refused rows as a file of the source's format (CSV with its header, or JSON Lines), to fix and import again. */
export function refused_rows_file(wb: Workbench): { name: string; text: string } | null {
  const source = prepared.get(wb.store);
  if (!source || source.refused_text.length === 0) return null;
  const lines = source.format === 'csv' ? [source.header, ...source.refused_text] : source.refused_text;
  const extension = source.format === 'csv' ? 'csv' : 'jsonl';
  const base = source.source.label.replace(/\.[^.]*$/, '');
  return { name: `${base}.refused.${extension}`, text: `${lines.join('\n')}\n` };
}

/** Saves the refused rows through the browser's download. */
export function save_refused_rows(wb: Workbench): void {
  const file = refused_rows_file(wb);
  if (!file) return;
  const url = URL.createObjectURL(new Blob([file.text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
