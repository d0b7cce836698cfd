// The streamed import's panel: the preview (fields, types, first rows, the collection and the id column),
// then the progress with Cancel, the result of each batch and the refused rows by line.

import type { StreamImport } from './insert_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { cancel_stream, close_stream, save_refused_rows, set_id_column } from './stream_import.ts';
import { start_stream } from './stream_run.ts';

const count = (n: number): string => n.toLocaleString('en-US');

function duration(seconds: number | null): string {
  if (seconds === null) return '';
  if (seconds < 60) return `${seconds} s left`;
  const minutes = Math.floor(seconds / 60);
  return minutes < 60 ? `${minutes} min ${seconds % 60} s left` : `${Math.floor(minutes / 60)} h ${minutes % 60} min left`;
}

function Preview({ wb, stream }: { wb: Workbench; stream: StreamImport }) {
  const names = stream.fields.map((f) => f.name);
  return (
    <>
      <div class="stream-preview" tabIndex={0} aria-label="Import preview">
        <table>
          <thead>
            <tr>
              {stream.fields.map((f) => (
                <th key={f.name} scope="col">
                  {f.name} <span class="field-type">{f.type}</span>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {stream.preview_rows.map((row, i) => (
              <tr key={i}>
                {names.map((name) => (
                  <td key={name}>{row[name] ?? ''}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div class="toolbar stream-actions">
        {stream.own_ids ? (
          <span>Ids: as in the file</span>
        ) : (
          <div class="field-group">
            <label for="stream-id-column">Ids from</label>
            <select id="stream-id-column" value={stream.id_column} disabled={stream.resume_rows > 0} onChange={(e) => set_id_column(wb, e.currentTarget.value)}>
              <option value="">Source and row number</option>
              {names.map((name) => (
                <option key={name} value={name}>
                  Column {name}
                </option>
              ))}
            </select>
          </div>
        )}
        {stream.resume_rows > 0 && (
          <button type="button" onClick={() => void start_stream(wb, { resume: true })}>
            Resume from row {count(stream.resume_rows + 1)}
          </button>
        )}
        <button type="button" class={stream.resume_rows > 0 ? 'secondary' : ''} onClick={() => void start_stream(wb, { resume: false })}>
          {stream.resume_rows > 0 ? 'Start over' : `Import into ${stream.collection}`}
        </button>
        <button type="button" class="secondary" onClick={() => close_stream(wb)}>
          Close
        </button>
      </div>
    </>
  );
}

function Outcome({ wb, stream }: { wb: Workbench; stream: StreamImport }) {
  const running = stream.stage === 'running';
  const summary = `${count(stream.rows_done)} rows answered, ${count(stream.rows_refused)} refused`;
  const rate = stream.rows_per_second > 0 ? `, ${count(stream.rows_per_second)} rows/s` : '';
  const left = running ? duration(stream.seconds_left) : '';
  return (
    <>
      <div class="import-progress">
        <span role="status" class="stream-status">
          {stream.stage === 'running' && `Importing into ${stream.collection}: ${summary}${rate}${left === '' ? '' : `, ${left}`}`}
          {stream.stage === 'done' && `Imported into ${stream.collection}: ${summary}.`}
          {stream.stage === 'cancelled' && `Import cancelled: ${summary}.`}
          {stream.stage === 'failed' && `Import stopped: ${summary}.`}
        </span>
        <progress aria-label="Import progress" max={1} value={stream.fraction} />
        {running ? (
          <button type="button" class="secondary" onClick={() => cancel_stream(wb)}>
            Cancel import
          </button>
        ) : (
          <>
            {stream.resume_rows > 0 && (
              <button type="button" onClick={() => void start_stream(wb, { resume: true })}>
                Resume from row {count(stream.resume_rows + 1)}
              </button>
            )}
            <button type="button" class="secondary" onClick={() => close_stream(wb)}>
              Close
            </button>
          </>
        )}
      </div>
      {stream.message !== '' && (
        <div class="error-message" role="alert">
          {stream.message}
        </div>
      )}
      {stream.refused.length > 0 && (
        <div class="stream-refused">
          <div class="panel-title">
            <h3>Refused rows</h3>
            {!running && (
              <button type="button" class="secondary" onClick={() => save_refused_rows(wb)}>
                Save refused rows
              </button>
            )}
          </div>
          <ul aria-label="Refused rows">
            {stream.refused.map((r) => (
              <li key={r.line}>
                Line {r.line}: {r.message}
              </li>
            ))}
          </ul>
        </div>
      )}
      {stream.batches.length > 0 && (
        <ul class="stream-batches" aria-label="Batches">
          {stream.batches.map((b) => (
            <li key={b.first_line}>
              Lines {b.first_line}–{b.last_line}: {count(b.rows - b.refused)} stored, {count(b.refused)} refused, {b.ms} ms
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export function StreamPanel({ wb, stream }: { wb: Workbench; stream: StreamImport }) {
  return (
    <section class="stream-import" aria-label="Streamed import">
      <p class="hint">
        {stream.source_name} is imported in batches into {stream.collection}
        {stream.stage === 'preview' ? ': its first rows as they will be stored.' : '.'}
      </p>
      {stream.stage === 'preview' ? <Preview wb={wb} stream={stream} /> : <Outcome wb={wb} stream={stream} />}
    </section>
  );
}
