// The GraphQL console: the query editor with its run button, and the reply document.

import { TenantChooser } from '../tenants/tenant_chooser.tsx';
import { useMemo } from 'preact/hooks';
import { pretty_json } from '../transport/json.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { graphql_part, type GraphqlState } from './graphql_state.ts';
import '../schema/views.css';
import { BusyNote } from '../widgets/busy_note.tsx';
import { CodeEditor } from '../editor/code_editor.tsx';
import { history_label } from './history.ts';
import { cancel_graphql, choose_history_query, run_graphql, set_graphql_text } from './run_graphql.ts';

function ResultBlock({ result }: { result: GraphqlState['graphql_result'] }) {
  // The text is written once per result, not on every keystroke in the editor.
  const text = useMemo(() => (result === null ? 'Run a query to see results.' : pretty_json(result)), [result]);
  return (
    <pre class={`query-result${result === null ? ' no-result' : ''}`} role="region" aria-label="Query result" tabIndex={0}>
      {text}
    </pre>
  );
}

/** The queries run before against this host, shown once there is one; choosing one puts it in the console, as an edit that Ctrl+Z undoes. */
function HistoryList({ wb, history }: { wb: Workbench; history: readonly string[] }) {
  if (history.length === 0) return null;
  return (
    <label class="query-history-field">
      <span class="query-history-label" id="query-history-label">
        Query history
      </span>
      <select
        class="query-history"
        aria-labelledby="query-history-label"
        value=""
        onChange={(e) => {
          const index = Number(e.currentTarget.value);
          // The list goes back to its caption, so that the same entry can be chosen again.
          e.currentTarget.value = '';
          choose_history_query(wb, index);
        }}
      >
        <option value="" disabled>
          Choose a query…
        </option>
        {history.map((query, index) => (
          <option key={index} value={String(index)} title={query}>
            {history_label(query)}
          </option>
        ))}
      </select>
    </label>
  );
}

export function GraphqlPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, graphql_part);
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
            <HistoryList wb={wb} history={state.graphql_history} />
            <button type="button" class="run-query" disabled={running} onClick={() => void run_graphql(wb)}>
              {running ? 'Running...' : 'Run query'}
            </button>
          </div>
        </div>
        <BusyNote busy={running} />
        <TenantChooser wb={wb} />
        <CodeEditor
          class_name="query-editor"
          language="graphql"
          labelled_by="graphql-query-title"
          text={state.graphql_text}
          graphql_schema={state.graphql_schema}
          on_change={(text) => set_graphql_text(wb, text)}
          on_run={() => void run_graphql(wb)}
          undoable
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
