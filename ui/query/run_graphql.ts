// Running the console's query: POST /v1/graphql with the editor's text, the reply document as the result.

import { base_url, request_headers } from '../connection/endpoint.ts';
import { read_json } from '../state/json.ts';
import type { JsonValue } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import { failure_message, status_message } from '../transport/failure.ts';

/**
 * Sends the text of `graphql_text` as it is (an empty text as an empty string) and stores the whole reply
 * document, a GraphQL `errors` member included. A failure goes to the console's error line.
 *
 * When the console is reset for another collection while the request is in flight (the reset clears
 * `graphql_running`), the run is over for the console: its reply, or its failure, is dropped.
 */
export async function run_graphql(wb: Workbench): Promise<void> {
  const state = wb.store.get();
  wb.store.update({ graphql_running: true, graphql_error: '', graphql_result: null });
  let dropped = false;
  const stop_watching = wb.store.subscribe((now) => {
    if (!now.graphql_running) dropped = true;
  });
  let outcome: { graphql_result: JsonValue | null; graphql_error: string };
  try {
    const reply = await wb.fetch(`${base_url(state.endpoint_text)}/v1/graphql`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...request_headers(state) },
      body: JSON.stringify({ query: state.graphql_text }),
    });
    if (!reply.ok) throw new Error(status_message(reply));
    outcome = { graphql_result: read_json(await reply.text()) as JsonValue, graphql_error: '' };
  } catch (failure) {
    outcome = { graphql_result: null, graphql_error: failure_message(failure, 'Unable to run GraphQL query') };
  } finally {
    stop_watching();
  }
  if (!dropped) wb.store.update({ ...outcome, graphql_running: false });
}
