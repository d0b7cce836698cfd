// The GraphQL console's model: running the console's query (POST /v1/graphql with the editor's text, the
// reply document as the result) and the only writer of the console's fields.

import { call_database_json, connected } from '../database/client.ts';
import { GRAPHQL_PATH } from '../database/paths.ts';
import { read_graphql } from '../database/replies.ts';
import { end_run, is_abort, start_run } from '../database/runs.ts';
import type { ViewModel, Workbench } from '../state/workbench.ts';
import { failure_message } from '../transport/failure.ts';
import { default_graphql_query } from './default_query.ts';
import { load_graphql_schema } from './graphql_schema.ts';
import { ensure_tenants } from '../tenants/tenants.ts';
import { load_history, remember_query } from './history.ts';

const CHANNEL = 'graphql';

export const graphql_model: ViewModel = {
  holds_typed_text: true,
  reset(wb, collection) {
    // A run still in flight is over for the console: its reply is dropped when it comes.
    end_run(wb, CHANNEL, { abort: false });
    return { graphql_text: default_graphql_query(collection), graphql_result: null, graphql_error: '', graphql_running: false };
  },
  show(wb) {
    load_history(wb);
    void load_graphql_schema(wb);
    void ensure_tenants(wb);
  },
};

export function set_graphql_text(wb: Workbench, text: string): void {
  wb.store.update({ graphql_text: text });
}

/** Puts a query of the history into the console. */
export function choose_history_query(wb: Workbench, index: number): void {
  const query = wb.store.get().graphql_history[index];
  if (query !== undefined) set_graphql_text(wb, query);
}

/**
 * Sends the text of `graphql_text` as it is (an empty text as an empty string) and stores the whole reply
 * document, a GraphQL `errors` member included. A failure goes to the console's error line.
 */
export async function run_graphql(wb: Workbench): Promise<void> {
  // One run at a time: the run button is disabled meanwhile, and the editor's shortcut does nothing.
  if (wb.store.get().graphql_running) return;
  const run = start_run(wb, CHANNEL);
  const query = wb.store.get().graphql_text;
  wb.store.update({ graphql_running: true, graphql_error: '', graphql_result: null });
  remember_query(wb, query);
  try {
    const document = await call_database_json(wb, connected(wb), { method: 'POST', path: GRAPHQL_PATH, body: { query }, signal: run.signal }, read_graphql);
    if (run.current()) wb.store.update({ graphql_result: document });
  } catch (failure) {
    if (!is_abort(failure) && run.current()) wb.store.update({ graphql_error: failure_message(failure, 'Unable to run GraphQL query') });
  } finally {
    if (run.latest()) wb.store.update({ graphql_running: false });
  }
}

export function cancel_graphql(wb: Workbench): void {
  end_run(wb, CHANNEL);
  wb.store.update({ graphql_running: false });
}
