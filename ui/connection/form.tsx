// The connection form at the top of the left rail.

import { DEFAULT_ENDPOINT } from '../database/endpoint.ts';
import { collection_name } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { focus_collection } from '../state/navigation.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { BusyNote } from '../widgets/busy_note.tsx';
import { is_native_shell } from '../transport/http_fetch.ts';
import { cloud_example_url, provider_key_prefix } from './cloud.ts';
import { cancel_connect } from './connect.ts';
import { choose_cluster, choose_local, edit_form_field, form_applied, toggle_shown } from './form_model.ts';
import { form_part } from './form_state.ts';
import { SavedConnections } from './saved_list.tsx';
import { connect_form } from './saved_model.ts';


/** A plain text field of the form, with its caption and an optional help line. */
function TextField(props: { id: string; label: string; value: string; placeholder: string; help?: string; on_input: (value: string) => void }) {
  const help_id = props.help === undefined ? undefined : `${props.id}-help`;
  return (
    <div class="field">
      <label class="field-caption" for={props.id}>
        {props.label}
      </label>
      <input
        id={props.id}
        type="text"
        spellcheck={false}
        value={props.value}
        placeholder={props.placeholder}
        aria-describedby={help_id}
        onInput={(e) => props.on_input(e.currentTarget.value)}
      />
      {props.help !== undefined && (
        <p class="help-line" id={help_id}>
          {props.help}
        </p>
      )}
    </div>
  );
}

function SecretBox(props: {
  id: string;
  label: string;
  value: string;
  shown: boolean;
  placeholder: string;
  on_input: (value: string) => void;
  on_toggle: () => void;
}) {
  return (
    <div class="field">
      <label class="field-caption" for={props.id}>
        {props.label}
      </label>
      <div class="secret-row">
        <input
          id={props.id}
          // The box switches between masked and clear; the attribute types only accept one literal.
          type={(props.shown ? 'text' : 'password') as 'text'}
          autocomplete="off"
          spellcheck={false}
          value={props.value}
          placeholder={props.placeholder}
          onInput={(e) => props.on_input(e.currentTarget.value)}
        />
        <button type="button" class="secondary" aria-label={`${props.shown ? 'Hide' : 'Show'} ${props.label}`} onClick={props.on_toggle}>
          {props.shown ? 'Hide' : 'Show'}
        </button>
      </div>
    </div>
  );
}

export function ConnectionForm({ wb }: { wb: Workbench }) {
  const session = use_part(wb.store, session_part);
  const form = use_part(wb.store, form_part);
  const state = { ...session, ...form };
  const cluster = state.connection_type === 'cluster';
  // Only the desktop program's own HTTP client can trust another certificate authority.
  const native = is_native_shell();
  const names = collections(state).map(collection_name);
  const key_set = state.provider_api_key.trim() !== '';
  return (
    <>
      <SavedConnections wb={wb} />
      <form
        class="connection-panel"
        aria-label="Connection"
        onSubmit={(e) => {
          e.preventDefault();
          // A saved connection's remembered keys are read now, when the user connects.
          void connect_form(wb);
        }}
      >
        <div class="field">
          <span class="field-caption" id="connection-type-caption">
            Connection Type
          </span>
          <div class="connection-type" role="radiogroup" aria-labelledby="connection-type-caption">
            <label class={`type-option${cluster ? '' : ' active'}`}>
              <input type="radio" name="connectionType" value="local" checked={!cluster} onChange={() => choose_local(wb)} />
              Local
            </label>
            <label class={`type-option${cluster ? ' active' : ''}`}>
              <input type="radio" name="connectionType" value="cluster" checked={cluster} onChange={() => choose_cluster(wb)} />
              Cluster
            </label>
          </div>
        </div>

        <TextField
          id="connection-uri"
          label="Connection URI"
          value={state.endpoint_text}
          placeholder={DEFAULT_ENDPOINT}
          on_input={(value) => edit_form_field(wb, 'endpoint_text', value)}
        />

        {native && (
          <TextField
            id="ca-file"
            label="CA file (optional)"
            value={state.ca_file}
            placeholder="/path/to/company-ca.pem"
            help="A PEM file of your company's certificate authorities, trusted for HTTPS besides the system's."
            on_input={(value) => edit_form_field(wb, 'ca_file', value)}
          />
        )}

        {cluster && (
          <SecretBox
            id="api-key"
            label="API Key"
            value={state.api_key}
            shown={state.show_api_key}
            placeholder="Enter Weaviate Cloud API key"
            on_input={(value) => edit_form_field(wb, 'api_key', value)}
            on_toggle={() => toggle_shown(wb, 'show_api_key')}
          />
        )}

        <section class="provider-section" aria-labelledby="provider-heading">
          <div class="provider-heading">
            <span id="provider-heading">OpenAI Embeddings</span>
            <span class={`provider-badge${key_set ? ' enabled' : ''}`}>{key_set ? 'Header enabled' : 'Optional'}</span>
          </div>
          <SecretBox
            id="provider-api-key"
            label="OpenAI API Key"
            value={state.provider_api_key}
            shown={state.show_provider_key}
            placeholder={`${provider_key_prefix}... sent as X-OpenAI-Api-Key`}
            on_input={(value) => edit_form_field(wb, 'provider_api_key', value)}
            on_toggle={() => toggle_shown(wb, 'show_provider_key')}
          />
          <TextField
            id="provider-base-url"
            label="OpenAI Base URL (optional)"
            value={state.provider_base_url}
            placeholder="Use only for an OpenAI-compatible proxy"
            on_input={(value) => edit_form_field(wb, 'provider_base_url', value)}
          />
        </section>

        <div class="connect-row">
          <button type="submit" class="connect-btn" disabled={state.connecting}>
            {state.connecting ? 'Connecting...' : 'Connect'}
          </button>
          {state.connecting && (
            <button type="button" class="secondary connect-cancel-btn" onClick={() => cancel_connect(wb)}>
              Cancel
            </button>
          )}
        </div>
        <BusyNote busy={state.connecting} />
        {!state.connecting && !form_applied(state) && (
          <p class="not-applied-note" aria-live="polite">
            Not applied: press Connect. Still connected to {state.connection?.host_name}.
          </p>
        )}

        <div class="field">
          <label class="field-caption" for="open-collection">
            Open Collection (optional)
          </label>
          <select id="open-collection" value={state.open_collection_choice} onChange={(e) => focus_collection(wb, e.currentTarget.value)}>
            <option value="">All Collections</option>
            {names.map((name, i) => (
              <option key={i} value={name}>
                {name}
              </option>
            ))}
          </select>
        </div>

        <p class="help-line">
          Leave empty to show every collection, or choose one to focus it while keeping the full collection list available.
        </p>
        <p class="help-line">
          {cluster
            ? 'Cluster mode sends your API key as Authorization Bearer and X-Weaviate-Api-Key automatically.'
            : 'Local mode connects directly. For text2vec-openai, provide the OpenAI key above or set it on the Weaviate server.'}
        </p>
        <p class="help-line">OpenAI fields are sent only to Weaviate as runtime provider headers for vectorization and nearText or hybrid queries.</p>
        {cluster && <p class="help-line">Expected cluster host format: {cloud_example_url}</p>}

        {state.connection_error !== '' && (
          <div class="error-message" role="alert">
            {state.connection_error}
          </div>
        )}
      </form>
    </>
  );
}
