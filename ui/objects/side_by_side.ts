// The same query text run as a keyword, a semantic and a hybrid search at once, each in its own column, so
// that what each kind of search finds can be compared; an object that more than one finds is marked.

import { GRAPHQL_PATH } from '../database/paths.ts';
import { collection_name, type ObjectRecord } from '../database/records.ts';
import { read_graphql, read_search_results } from '../database/replies.ts';
import { collections, current_collection } from '../state/derived.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { compact_json } from '../transport/json.ts';
import { object_row } from './export_format.ts';
import { query_form } from './listing.ts';
import { objects_part, type CompareColumn, type CompareMode } from './objects_state.ts';
import { has_usable_vectorizer, list_query, listed_values, page_query } from './search.ts';

export const COMPARE_MODES: readonly CompareMode[] = ['keyword', 'semantic', 'hybrid'];

const channel = (mode: CompareMode) => `compare/${mode}`;

function write_column(wb: Workbench, mode: CompareMode, change: Partial<CompareColumn>): void {
  wb.store.write(objects_part, (s) => (s.compare === null ? {} : { compare: { ...s.compare, [mode]: { ...s.compare[mode], ...change } } }));
}

/** Runs the three searches of the form's text, each filling its own column as its reply comes. */
export function run_side_by_side(wb: Workbench): Promise<void> {
  const form = query_form(wb);
  const collection = current_collection(form);
  const empty: CompareColumn = { objects: [], loading: true, error: '' };
  wb.store.write(objects_part, { compare: { keyword: empty, semantic: empty, hybrid: empty } });
  return Promise.all(
    COMPARE_MODES.map((mode) => {
      // The form's mode may be another; each column asks its own, with the form's filter, limit and settings.
      const query = (mode === 'keyword' || has_usable_vectorizer(collection)) ? list_query(form, mode) : { error: `A ${mode} search needs a vectorizer; this collection has none.` };
      if ('error' in query) {
        write_column(wb, mode, { loading: false, error: query.error });
        return Promise.resolve();
      }
      return run_request(wb, {
        part: objects_part,
        channel: channel(mode),
        failure: 'Search failed',
        async work(db) {
          const known = new Set(collections(session(wb)).map(collection_name));
          const text = page_query(query, collection, 0, query.limit, known);
          const document = await db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query: text } }, read_graphql);
          if (document.errors !== undefined && document.errors !== null) throw new Error(compact_json(document.errors));
          const objects = read_search_results(document, query.collection);
          return collection ? objects.map((object) => listed_values(object, collection)) : objects;
        },
        apply: (objects) => write_column(wb, mode, { objects }),
        failed: (message) => write_column(wb, mode, { error: message }),
        settled: () => write_column(wb, mode, { loading: false }),
      });
    }),
  ).then(() => undefined);
}

/** Closes the columns; searches still in flight end unseen. */
export function close_side_by_side(wb: Workbench): void {
  for (const mode of COMPARE_MODES) drop_request(wb, objects_part, channel(mode));
  wb.store.write(objects_part, { compare: null });
}

/** For each object that more than one column finds, the columns that find it. */
export function shared_hits(columns: Readonly<Record<CompareMode, { objects: readonly ObjectRecord[] }>>): Map<string, CompareMode[]> {
  const found = new Map<string, CompareMode[]>();
  for (const mode of COMPARE_MODES) {
    for (const object of columns[mode].objects) {
      const id = object_row(object).id;
      if (id === '') continue;
      const modes = found.get(id) ?? [];
      if (!modes.includes(mode)) found.set(id, [...modes, mode]);
    }
  }
  for (const [id, modes] of found) if (modes.length < 2) found.delete(id);
  return found;
}
