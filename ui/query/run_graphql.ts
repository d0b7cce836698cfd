// The GraphQL console's model: running the console's query (POST /v1/graphql with the editor's text, the
// reply document as the result) and the only writer of the console's part.

import { GRAPHQL_PATH } from '../database/paths.ts';
import { read_graphql } from '../database/replies.ts';
import { current_collection } from '../state/derived.ts';
import { cancel_request, drop_request, run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { ensure_tenants } from '../tenants/tenants.ts';
import { default_graphql_query } from './default_query.ts';
import { load_graphql_schema } from './graphql_schema.ts';
import { graphql_part } from './graphql_state.ts';
import { load_history, remember_query } from './history.ts';

export const graphql_model: ViewModel = {
  holds_typed_text: true,
  reset(wb, collection) {
    // A run still in flight is over for the console: its reply is dropped when it comes.
    drop_request(wb, graphql_part);
    wb.store.write(graphql_part, { graphql_text: default_graphql_query(collection), graphql_result: null, graphql_error: '', graphql_running: false });
  },
  show(wb) {
    load_history(wb);
    void load_graphql_schema(wb);
    void ensure_tenants(wb);
  },
  // The starting query follows the tenant unless it was edited.
  tenant_chosen(wb, previous, tenant) {
    const collection = current_collection(session(wb));
    if (collection === null || wb.store.read(graphql_part).graphql_text !== default_graphql_query(collection, previous)) return;
    wb.store.write(graphql_part, { graphql_text: default_graphql_query(collection, tenant) });
  },
};

export function set_graphql_text(wb: Workbench, text: string): void {
  wb.store.write(graphql_part, { graphql_text: text });
}

/** Puts a query of the history into the console. */
export function choose_history_query(wb: Workbench, index: number): void {
  const query = wb.store.read(graphql_part).graphql_history[index];
  if (query !== undefined) set_graphql_text(wb, query);
}

/**
 * Sends the text of `graphql_text` as it is (an empty text as an empty string) and stores the whole reply
 * document, a GraphQL `errors` member included. A failure goes to the console's error line.
 */
export function run_graphql(wb: Workbench): Promise<void> {
  // One run at a time: the run button is disabled meanwhile, and the editor's shortcut does nothing.
  const { graphql_running, graphql_text: query } = wb.store.read(graphql_part);
  if (graphql_running) return Promise.resolve();
  return run_request(wb, {
    part: graphql_part,
    busy: 'graphql_running',
    error: 'graphql_error',
    failure: 'Unable to run GraphQL query',
    start: { graphql_result: null },
    work(db) {
      remember_query(wb, query);
      return db.json({ method: 'POST', path: GRAPHQL_PATH, body: { query } }, read_graphql);
    },
    apply: (document) => wb.store.write(graphql_part, { graphql_result: document }),
  });
}

export function cancel_graphql(wb: Workbench): void {
  cancel_request(wb, graphql_part, { busy: 'graphql_running' });
}
