// Copying the current collection to another saved connection: the target, its key when none is kept, and
// the copy's progress, Cancel, Resume and the final comparison of the counts.

import { current_name } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { is_native_shell } from '../transport/http_fetch.ts';
import { saved_part } from '../connection/saved_state.ts';
import { cancel_copy, choose_copy_target, copy_targets, resumable, start_copy } from './copy_model.ts';
import { copy_part } from './copy_state.ts';
import './copy.css';

export function CopyPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, copy_part);
  const current = use_part(wb.store, session_part);
  use_part(wb.store, saved_part);
  const collection = current_name(current);
  const targets = copy_targets(wb);
  if (!current.connection || collection === '' || targets.length === 0) return null;
  const target = targets.find((entry) => entry.id === state.copy_target);
  // A key is typed for this copy only when the target needs one and no keyring keeps it.
  const needs_key = target?.connection_type === 'cluster' && !(target.remember_key && is_native_shell());
  const run = state.copy_run;
  const point = state.copying ? null : resumable(wb);
  return (
    <section class="connection-panel copy-panel" aria-labelledby="copy-heading">
      <h2 id="copy-heading" class="field-caption">
        Copy {collection} to another connection
      </h2>
      <label class="field-caption" for="copy-target">
        Target connection
      </label>
      <select id="copy-target" value={state.copy_target} disabled={state.copying} onChange={(e) => choose_copy_target(wb, { copy_target: e.currentTarget.value })}>
        <option value="">Choose a saved connection</option>
        {targets.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.name}
          </option>
        ))}
      </select>
      {needs_key && (
        <>
          <label class="field-caption" for="copy-key">
            API key of {target.name}
          </label>
          <input id="copy-key" type="password" autocomplete="off" value={state.copy_key} onInput={(e) => choose_copy_target(wb, { copy_key: e.currentTarget.value })} />
        </>
      )}
      <div class="saved-actions">
        {state.copying ? (
          <button type="button" class="secondary" onClick={() => cancel_copy(wb)}>
            Cancel copy
          </button>
        ) : (
          <>
            <button type="button" disabled={!target} onClick={() => void start_copy(wb, { resume: false })}>
              Copy
            </button>
            {point && (
              <button type="button" class="secondary" onClick={() => void start_copy(wb, { resume: true })}>
                Resume ({point.copied} copied)
              </button>
            )}
          </>
        )}
      </div>
      {run && run.collection === collection && (
        <div class="copy-run" aria-live="polite">
          {run.stage === 'running' && (
            <>
              <progress max={run.total ?? undefined} value={run.total === null ? undefined : run.copied} aria-label="Copy progress" />
              <p class="help-line">
                {run.phase}: {run.copied}
                {run.total !== null ? ` of ${run.total}` : ''} objects copied
              </p>
            </>
          )}
          {run.left_out.length > 0 && <p class="help-line">{`${run.target_name} refused, so left out: ${run.left_out.join(', ')}.`}</p>}
          {run.message !== '' && <p class={run.stage === 'failed' ? 'error-message' : 'saved-notice'}>{run.message}</p>}
          {run.stage === 'done' && (
            <table class="copy-counts">
              <caption>Objects on each side</caption>
              <thead>
                <tr>
                  <th scope="col">Tenant</th>
                  <th scope="col">Source</th>
                  <th scope="col">{run.target_name}</th>
                </tr>
              </thead>
              <tbody>
                {run.counts.map((count) => (
                  <tr key={count.tenant} class={count.source === count.target ? '' : 'differs'}>
                    <td>{count.tenant === '' ? '(no tenants)' : count.tenant}</td>
                    <td>{count.source ?? '?'}</td>
                    <td>{count.target ?? '?'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
    </section>
  );
}
