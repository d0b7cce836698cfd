// The Insert view's part: the editor's mode and text, the submission and its answer, and the imports.

import type { InsertResult } from '../database/records.ts';
import { define_part } from '../state/store.ts';
import { NO_IMPORT_TENANCY, type ImportTenancy } from './multi_tenancy.ts';

export type InsertMode = 'schema' | 'object' | 'batch';

/** Progress of a running import: what it is doing, and how far (0 to 1), or none when that is unknown. */
export interface ImportProgress {
  phase: string;
  fraction: number | null;
}

/** One batch of a streamed import and what the server answered. */
export interface BatchOutcome {
  first_line: number;
  last_line: number;
  rows: number;
  refused: number;
  ms: number;
}

/** A row the server refused, or that could not be read, with its line in the source. */
export interface RefusedRow {
  line: number;
  message: string;
}

/** A streamed import: its preview, then its progress and outcome. */
export interface StreamImport {
  source_name: string;
  stage: 'preview' | 'running' | 'done' | 'cancelled' | 'failed';
  /** The collection the rows go to. */
  collection: string;
  /** The source's fields (after renaming) with the type each has in the collection, in order. */
  fields: { name: string; type: string }[];
  /** The first rows as shown in the preview. */
  preview_rows: Record<string, string>[];
  /** The column the ids come from; '' derives them from the source and row number. */
  id_column: string;
  /** Whether the rows carry ids of their own (a lossless export): no column is picked then. */
  own_ids: boolean;
  /** Rows at the start of the source already answered by an earlier run (0 when none). */
  resume_rows: number;
  /** Rows read, answered by the server, and refused (with those that could not be read). */
  rows_read: number;
  rows_done: number;
  rows_refused: number;
  /** Share of the source read (0 to 1). */
  fraction: number;
  rows_per_second: number;
  seconds_left: number | null;
  /** The latest batches, newest first. */
  batches: BatchOutcome[];
  /** The first refused rows. */
  refused: RefusedRow[];
  message: string;
}

export interface InsertState {
  insert_mode: InsertMode;
  insert_text: string;
  submitting_insert: boolean;
  insert_result: InsertResult | null;
  insert_error: string;
  import_source_name: string;
  import_notice: string;
  import_url_text: string;
  importing_url: boolean;
  import_progress: ImportProgress | null;
  stream: StreamImport | null;
  /** The multi-tenancy of a collection an import creates, and where each row's tenant comes from. */
  import_tenancy: ImportTenancy;
}

export const insert_part = define_part<InsertState>('insert', () => ({
  insert_mode: 'batch',
  insert_text: '',
  submitting_insert: false,
  insert_result: null,
  insert_error: '',
  import_source_name: '',
  import_notice: '',
  import_url_text: '',
  importing_url: false,
  import_progress: null,
  stream: null,
  import_tenancy: NO_IMPORT_TENANCY,
}));
