// The one state record of the interface, with the initial value of every field.

import type { Connection } from '../database/connection.ts';
import type { ExportFormat } from '../objects/export_format.ts';
import type { ListQuery } from '../objects/search.ts';
import type { FilterJoin, FilterRow } from '../objects/where.ts';

/** The views of the workspace, in tab order. */
export const VIEW_KEYS = ['overview', 'schema', 'objects', 'insert', 'index', 'graphql', 'raw'] as const;
export type ViewKey = (typeof VIEW_KEYS)[number];

export type ConnectionType = 'local' | 'cluster';
export type SearchMode = 'browse' | 'keyword' | 'semantic' | 'hybrid';
export type InsertMode = 'schema' | 'object' | 'batch';
export type Theme = 'dark' | 'light';
export type SortOrder = 'asc' | 'desc';
export type ObjectsLayout = 'cards' | 'table';
export type ExportScope = 'result' | 'collection';

/** JSON as the database sends it; any member may be missing. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface PropertyDefinition {
  name?: unknown;
  description?: unknown;
  dataType?: unknown;
  tokenization?: unknown;
  indexFilterable?: unknown;
  indexSearchable?: unknown;
  indexRangeFilters?: unknown;
  [key: string]: unknown;
}

export interface CollectionDefinition {
  class?: unknown;
  description?: unknown;
  vectorizer?: unknown;
  properties?: unknown;
  [key: string]: unknown;
}

/** The database's schema reply: an object whose `classes`, when present, lists the collections; other members kept as received. */
export type SchemaDocument = { classes?: CollectionDefinition[] | null; [key: string]: unknown };

export type ObjectRecord = { [key: string]: JsonValue };

export interface InsertResult {
  success_count: number;
  failure_count: number;
  errors: string[];
}

/** Progress of a running import: what it is doing, and how far (0 to 1), or none when that is unknown. */
export interface ImportProgress {
  phase: string;
  fraction: number | null;
}

/** A tenant of a multi-tenant collection; only an active one can be chosen. */
export interface TenantEntry {
  name: string;
  /** The status as the database names it (HOT, COLD, ACTIVE, INACTIVE, OFFLOADED, ...). */
  status: string;
  active: boolean;
}

/** What GET /v1/meta tells about the server. */
export interface ServerInfo {
  version: string;
  modules: string[];
}

/**
 * A collection's object count: blank (null) when it could not be read. A multi-tenant one counts its active
 * tenants (`tenants`: each count, null where it failed; `total`: their sum) and says what it did not count.
 */
export interface ObjectCount {
  total: number | null;
  tenants?: Readonly<Record<string, number | null>>;
  /** Inactive tenants: their objects cannot be read until they are activated. */
  inactive?: number;
  /** Active tenants not counted yet: more than connect counts, they are counted when the collection is opened. */
  deferred?: number;
}

export interface WorkbenchState {
  // connection
  endpoint_text: string;
  connection_type: ConnectionType;
  api_key: string;
  show_api_key: boolean;
  provider_api_key: string;
  show_provider_key: boolean;
  provider_base_url: string;
  /** A PEM file of certificate authorities the desktop program trusts for this database, besides its own list and the system's. */
  ca_file: string;
  connecting: boolean;
  connection_error: string;
  loaded_schema: SchemaDocument | null;
  /** The database of the last successful connect, which every database call uses; none before it and after a failed one. */
  connection: Connection | null;
  /** The connected server's version and modules; none while unknown. */
  server_info: ServerInfo | null;
  /** Why the server's information could not be read when the server refused it (403); empty otherwise. */
  server_info_error: string;
  /** The object counts by collection name; none while they load. */
  object_counts: Readonly<Record<string, ObjectCount>> | null;
  // navigation
  open_collection_choice: string;
  collection_filter: string;
  selected_collection_name: string;
  current_view: ViewKey;
  // tenants of the current collection
  /** The collection whose tenants `tenant_list` holds; empty when none are loaded. */
  tenants_collection: string;
  tenant_list: readonly TenantEntry[];
  tenants_loading: boolean;
  tenants_error: string;
  /** The tenant every object request of the current collection carries; empty when none is chosen. */
  chosen_tenant: string;
  // objects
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
  // insert and import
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
  // collection deletion
  delete_modal_open: boolean;
  delete_confirm_text: string;
  deleting_collection: boolean;
  delete_collection_error: string;
  // GraphQL console
  graphql_text: string;
  graphql_result: JsonValue | null;
  graphql_running: boolean;
  graphql_error: string;
  /** The connected database's GraphQL introspection result, for completion; none while unknown or when it failed. */
  graphql_schema: JsonValue | null;
  /** The queries last run against the connected host, newest first. */
  graphql_history: readonly string[];
  // appearance
  theme: Theme;
}

export const DEFAULT_ENDPOINT = 'http://localhost:8083';
export const THEME_STORAGE_KEY = 'kestrin-ui-theme';
/**
 * The result window of a query paged by offset until the server names its own: it refuses `offset + limit`
 * beyond it (QUERY_MAXIMUM_RESULTS, 10,000 unless the server is configured otherwise).
 */
export const DEFAULT_RESULT_WINDOW = 10_000;

/** What the page's environment supplies at start: host overrides and the stored theme. */
export interface StartEnvironment {
  default_url_override?: unknown;
  stored_theme?: string | null;
}

export function initial_state(env: StartEnvironment = {}): WorkbenchState {
  const override = env.default_url_override;
  return {
    endpoint_text: typeof override === 'string' && override !== '' ? override : DEFAULT_ENDPOINT,
    connection_type: 'local',
    api_key: '',
    show_api_key: false,
    provider_api_key: '',
    show_provider_key: false,
    provider_base_url: '',
    ca_file: '',
    connecting: false,
    connection_error: '',
    loaded_schema: null,
    connection: null,
    server_info: null,
    server_info_error: '',
    object_counts: null,
    open_collection_choice: '',
    collection_filter: '',
    selected_collection_name: '',
    current_view: 'overview',
    tenants_collection: '',
    tenant_list: [],
    tenants_loading: false,
    tenants_error: '',
    chosen_tenant: '',
    object_list: [],
    objects_loading: false,
    objects_error: '',
    result_limit: 10,
    search_mode: 'browse',
    search_text: '',
    certainty: 0.7,
    max_distance: '',
    target_vector: '',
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
    delete_modal_open: false,
    delete_confirm_text: '',
    deleting_collection: false,
    delete_collection_error: '',
    graphql_text: '',
    graphql_result: null,
    graphql_running: false,
    graphql_error: '',
    graphql_schema: null,
    graphql_history: [],
    theme: env.stored_theme === 'light' ? 'light' : 'dark',
  };
}
