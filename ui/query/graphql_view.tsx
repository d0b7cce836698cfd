// The GraphQL console: the query editor with its run button, and the reply document.

import { useMemo } from 'preact/hooks';
import { pretty_json } from '../state/json.ts';
import type { WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import '../schema/views.css';
import { BusyNote } from '../frame/busy_note.tsx';
import { cancel_graphql, run_graphql, set_graphql_text } from './run_graphql.ts';

function ResultBlock({ result }: { result: WorkbenchState['graphql_result'] }) {
  // The text is written once per result, not on every keystroke in the editor.
  const text = useMemo(() => (result === null ? 'Run a query to see results.' : pretty_json(result)), [result]);
  return (
    <pre class={`query-result${result === null ? ' no-result' : ''}`} role="region" aria-label="Query result" tabIndex={0}>
      {text}
    </pre>
  );
}

export function GraphqlPanel({ wb, state }: { wb: Workbench; state: WorkbenchState }) {
  const running = state.graphql_running;
  return (
    <div class="work-area query-grid">
      <section aria-labelledby="graphql-query-title">
        <div class="panel-title">
          <h2 id="graphql-query-title">GraphQL Query</h2>
          <div class="panel-actions">
            {running && (
              <button type="button" class="secondary" onClick={() => cancel_graphql(wb)}>
                Cancel
              </button>
            )}
            <button type="button" disabled={running} onClick={() => void run_graphql(wb)}>
              {running ? 'Running...' : 'Run query'}
            </button>
          </div>
        </div>
        <BusyNote busy={running} />
        <textarea
          class="query-editor"
          aria-labelledby="graphql-query-title"
          spellcheck={false}
          autocomplete="off"
          value={state.graphql_text}
          onInput={(e) => set_graphql_text(wb, e.currentTarget.value)}
        />
      </section>
      <section aria-labelledby="graphql-result-title">
        <div class="panel-title">
          <h2 id="graphql-result-title">Result</h2>
        </div>
        {state.graphql_error !== '' ? (
          <p class="error-message" role="alert">
            {state.graphql_error}
          </p>
        ) : null}
        <ResultBlock result={state.graphql_result} />
      </section>
    </div>
  );
}
