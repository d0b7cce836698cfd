// The Objects view's part: the query the user builds, the list shown with its pages, the cards' edits
// and deletes, the table, and the export.

import type { ObjectRecord } from '../database/records.ts';
import type { SessionState } from '../state/session.ts';
import { define_part } from '../state/store.ts';
import type { ExportFormat } from './export_format.ts';
import type { FusionType, ListQuery, SearchMode, SortOrder } from './search.ts';
import type { FilterJoin, FilterRow } from './where.ts';

export type ObjectsLayout = 'cards' | 'table' | 'map';
/** The searches shown side by side. */
export type CompareMode = 'keyword' | 'semantic' | 'hybrid';
export interface CompareColumn {
  objects: ObjectRecord[];
  loading: boolean;
  error: string;
}
export type ExportScope = 'result' | 'collection';

/**
 * The result window of a query paged by offset until the server names its own: it refuses `offset + limit`
 * beyond it (QUERY_MAXIMUM_RESULTS, 10,000 unless the server is configured otherwise).
 */
export const DEFAULT_RESULT_WINDOW = 10_000;

export interface ObjectsState {
  object_list: ObjectRecord[];
  objects_loading: boolean;
  objects_error: string;
  result_limit: number;
  search_mode: SearchMode;
  search_text: string;
  certainty: number;
  /** The largest distance of a semantic search on a vector whose distance is not cosine (which has no certainty); blank for none. */
  max_distance: string;
  /** The named vector semantic and hybrid searches target; empty for the first one. */
  target_vector: string;
  /** Hybrid's weight of the vector search and its fusion ('' leaves it to the server). */
  alpha: number;
  fusion: FusionType;
  /** Keyword and hybrid results ask the server to explain their scores. */
  explain_score: boolean;
  /** The list carries each object's vectors, shown on the cards and as a table column. */
  with_vectors: boolean;
  editing_object_id: string | null;
  edit_text: string;
  /** The objects whose save is in flight: each card's own busy flag. */
  saving_edit_ids: readonly string[];
  edit_error: string;
  pending_delete_object_id: string | null;
  /** The objects whose delete is in flight. */
  deleting_object_ids: readonly string[];
  copied_object_id: string | null;
  /** The filter builder's rows and how they join; they apply to Browse and every search. */
  filter_rows: readonly FilterRow[];
  filter_join: FilterJoin;
  /** Browse's order: none when the property is empty. */
  sort_property: string;
  sort_order: SortOrder;
  /** The query of the list shown: its pages and its count belong to it. None before a list is read. */
  listed_query: ListQuery | null;
  /** The page shown, 0 for the first. */
  page_index: number;
  /** Where each page reached begins in the result (0 for the first page). */
  page_starts: readonly number[];
  /** The listing's cursor (`after`) of each page reached by plain Browse, and of the page after the last reached; '' for the first page. */
  page_cursors: readonly string[];
  /** Whether the page shown came back full, so that more may follow. */
  page_more: boolean;
  /** How many objects the listed query finds in all, when the database said so; a delete takes one off. */
  object_count: number | null;
  /** How far the server pages a query by offset (its QUERY_MAXIMUM_RESULTS). */
  result_window: number;
  objects_layout: ObjectsLayout;
  /** The table's hidden columns. */
  hidden_columns: readonly string[];
  /** The object whose card the table shows. */
  open_row_id: string | null;
  export_format: ExportFormat;
  export_scope: ExportScope;
  /** A CSV export is written for spreadsheets: text cells that would run as formulas are neutralised. */
  export_for_spreadsheets: boolean;
  exporting: boolean;
  /** Objects written so far by the running export, and how many there are when known. */
  export_progress: { done: number; total: number | null } | null;
  export_notice: string;
  /** The keyword, semantic and hybrid searches of one text side by side; none when not shown. */
  compare: Readonly<Record<CompareMode, CompareColumn>> | null;
}

export const objects_part = define_part<ObjectsState>('objects', () => ({
  object_list: [],
  objects_loading: false,
  objects_error: '',
  result_limit: 10,
  search_mode: 'browse',
  search_text: '',
  certainty: 0.7,
  max_distance: '',
  target_vector: '',
  alpha: 0.5,
  fusion: '',
  explain_score: false,
  with_vectors: false,
  editing_object_id: null,
  edit_text: '',
  saving_edit_ids: [],
  edit_error: '',
  pending_delete_object_id: null,
  deleting_object_ids: [],
  copied_object_id: null,
  filter_rows: [],
  filter_join: 'And',
  sort_property: '',
  sort_order: 'asc',
  listed_query: null,
  page_index: 0,
  page_starts: [0],
  page_cursors: [''],
  page_more: false,
  object_count: null,
  result_window: DEFAULT_RESULT_WINDOW,
  objects_layout: 'cards',
  hidden_columns: [],
  open_row_id: null,
  export_format: 'jsonl',
  export_scope: 'result',
  export_for_spreadsheets: true,
  exporting: false,
  export_progress: null,
  export_notice: '',
  compare: null,
}));

/** No list read: no query, no pages, no count. */
export const NO_PAGES = { listed_query: null, page_index: 0, page_starts: [0], page_cursors: [''], page_more: false, object_count: null } as const;

/** What the Objects view draws from: the session, its own part and the chosen tenant. */
export type ObjectsViewState = SessionState & ObjectsState & { chosen_tenant: string };
