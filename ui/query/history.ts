// The console's query history: the last queries run against each database host, newest first, kept in
// the web view's local storage. Only query texts are kept; never keys, headers or replies.

import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { graphql_part } from './graphql_state.ts';

export const HISTORY_LENGTH = 50;
export const HISTORY_STORAGE_PREFIX = 'kestrin-ui-graphql-history:';

/** The part of the web view's local storage the history uses (absent where storage is not offered). */
export type HistoryStorage = Pick<Storage, 'getItem' | 'setItem'>;

function storage(): HistoryStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Storage refused by the browser's settings: no history.
    return null;
  }
}

/** The stored history of a host; an unreadable entry counts as empty. */
export function read_history(host: string, store: HistoryStorage | null = storage()): string[] {
  try {
    const value: unknown = JSON.parse(store?.getItem(HISTORY_STORAGE_PREFIX + host) ?? '[]');
    return Array.isArray(value) ? value.filter((q): q is string => typeof q === 'string').slice(0, HISTORY_LENGTH) : [];
  } catch {
    return [];
  }
}

/** The history with `query` put first (once), at most HISTORY_LENGTH long. */
export function with_query(history: readonly string[], query: string): string[] {
  return [query, ...history.filter((q) => q !== query)].slice(0, HISTORY_LENGTH);
}

/** Notes a query run against the connected host, in storage and in `graphql_history`. Blank queries are not kept. */
export function remember_query(wb: Workbench, query: string, store: HistoryStorage | null = storage()): void {
  const host = session(wb).connection?.host_name;
  if (host === undefined || query.trim() === '') return;
  const history = with_query(read_history(host, store), query);
  try {
    store?.setItem(HISTORY_STORAGE_PREFIX + host, JSON.stringify(history));
  } catch {
    // Storage full or refused: the list still shows it until the page is left.
  }
  wb.store.write(graphql_part, { graphql_history: history });
}

/** Shows the connected host's history (the console is shown, or another database was connected). */
export function load_history(wb: Workbench, store: HistoryStorage | null = storage()): void {
  const host = session(wb).connection?.host_name;
  wb.store.write(graphql_part, { graphql_history: host === undefined ? [] : read_history(host, store) });
}

/** The query as one line for the history list: white space collapsed, cut after 80 characters. */
export function history_label(query: string): string {
  const line = query.replace(/\s+/g, ' ').trim();
  return line.length > 80 ? `${line.slice(0, 79)}…` : line;
}
