// The Insert view's part: the editor's mode and text, the submission and its answer, and the imports.

import type { InsertResult } from '../database/records.ts';
import { define_part } from '../state/store.ts';

export type InsertMode = 'schema' | 'object' | 'batch';

/** Progress of a running import: what it is doing, and how far (0 to 1), or none when that is unknown. */
export interface ImportProgress {
  phase: string;
  fraction: number | null;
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
}));
