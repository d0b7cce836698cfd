// The run of a streamed import: the batches built off the page's thread (batch_feed.ts) go to the server
// in the size and number suited to its replies (pacing.ts), with progress, a result per batch and the
// refused rows by line. Every row has a deterministic id, so a batch sent again updates its objects; the
// rows the server answered are kept as a checkpoint, from which an interrupted import resumes.

import { consistency_for } from '../cluster/consistency.ts';
import { BATCH_OBJECTS_PATH, with_consistency } from '../database/paths.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { collections } from '../state/derived.ts';
import { run_request } from '../state/requests.ts';
import { session } from '../state/session.ts';
import type { Workbench } from '../state/workbench.ts';
import { chosen_tenant } from '../tenants/tenants.ts';
import type { BuiltBatch } from './batch_builder.ts';
import { open_batch_feed } from './batch_feed.ts';
import { batch_lines, refused_rows } from './batch_rows.ts';
import { now, send_batch } from './batch_sender.ts';
import { clear_checkpoint, ConfirmedRows, load_checkpoint, save_checkpoint } from './checkpoint.ts';
import { insert_part, type BatchOutcome, type RefusedRow } from './insert_state.ts';
import { BatchPacing } from './batch_pacing.ts';
import { is_plain_object } from './rows.ts';
import { IMPORT_CHANNEL, prepared, write_stream } from './stream_import.ts';

/** Batches listed, newest first. */
const LISTED_BATCHES = 50;
/** Refused rows listed, and kept for the file of refused rows (the memory held stays bounded). */
const KEPT_REFUSED = 10_000;
const LISTED_REFUSED = 500;
const REPORT_MS = 250;

const is_multi_tenant = (collection: CollectionDefinition | null): boolean =>
  is_plain_object(collection?.multiTenancyConfig) && collection.multiTenancyConfig.enabled === true;

/** Sends the rows of the prepared source, from the checkpoint when `resume`; the state shows how it goes. */
export function start_stream(wb: Workbench, { resume }: { resume: boolean }): Promise<void> {
  const source = prepared.get(wb.store);
  const shown_stream = wb.store.read(insert_part).stream;
  if (!source || !shown_stream) return Promise.resolve();
  const checkpoint = resume ? load_checkpoint(source.key) : null;
  if (!resume) clear_checkpoint(source.key);
  const skip = checkpoint?.rows ?? 0;
  const id_column = checkpoint?.id_column ?? shown_stream.id_column;
  const collection = shown_stream.collection;
  const definition = collections(session(wb)).find((c) => collection_name(c) === collection) ?? null;
  const multi_tenant = is_multi_tenant(definition);
  // A replicated collection's batches wait for the replicas the chosen consistency level names.
  const batch_path = with_consistency(BATCH_OBJECTS_PATH, consistency_for(wb, definition));
  const plan = {
    format: source.format,
    header: source.header,
    rename: source.rename,
    collection,
    definition,
    id_column,
    namespace: source.namespace,
    tenant: multi_tenant ? chosen_tenant(wb) : '',
    multi_tenant,
    skip,
  };
  source.refused_text = [];

  const size = source.source.bytes;
  let rows_read = skip;
  let rows_done = skip;
  let rows_refused = 0;
  let bytes_done = 0;
  let fraction = 0;
  let batches: BatchOutcome[] = [];
  let refused: RefusedRow[] = [];
  const started = now();
  let last_report = 0;
  const report = (force = false) => {
    if (!force && now() - last_report < REPORT_MS) return;
    last_report = now();
    const seconds = (now() - started) / 1000;
    const rate = seconds > 0 ? (rows_done - skip) / seconds : 0;
    const share_rate = seconds > 0 ? fraction / seconds : 0;
    write_stream(wb, {
      rows_read,
      rows_done,
      rows_refused,
      fraction,
      rows_per_second: Math.round(rate),
      seconds_left: share_rate > 0 && fraction < 1 ? Math.round((1 - fraction) / share_rate) : null,
      batches,
      refused,
    });
  };
  const note_refused = (row: RefusedRow, text: string) => {
    rows_refused++;
    if (refused.length < LISTED_REFUSED) refused = [...refused, row];
    if (source.refused_text.length < KEPT_REFUSED) source.refused_text.push(text);
  };

  return run_request(wb, {
    part: insert_part,
    channel: IMPORT_CHANNEL,
    abort_previous: true,
    failure: 'Unable to import file',
    start: {
      insert_error: '',
      stream: { ...shown_stream, stage: 'running', id_column, resume_rows: skip, rows_read, rows_done, rows_refused: 0, fraction: 0, batches: [], refused: [], message: '' },
    },
    async work(db) {
      const pacing = new BatchPacing();
      const confirmed = new ConfirmedRows(skip);
      const in_flight = new Set<Promise<void>>();
      let failure: unknown = null;

      const answered = (sent: BuiltBatch, refusals: (string | null)[], ms: number) => {
        const refused_here = refused_rows(sent, refusals);
        for (const { text, ...row } of refused_here) note_refused(row, text);
        rows_done += sent.count;
        bytes_done = Math.max(bytes_done, sent.bytes);
        if (size !== null && size > 0) fraction = Math.min(1, bytes_done / size);
        batches = [{ ...batch_lines(sent), rows: sent.count, refused: refused_here.length, ms: Math.round(ms) }, ...batches].slice(0, LISTED_BATCHES);
        save_checkpoint(source.key, { rows: confirmed.confirm(sent.first, sent.count), id_column });
        // Every answer shows at once: a cancel right after it must not show fewer rows than were answered.
        report(true);
      };
      const send = (batch: BuiltBatch) => {
        const start = now();
        const task: Promise<void> = send_batch(db, batch, pacing, batch_path)
          .then((refusals) => answered(batch, refusals, now() - start))
          .catch((f: unknown) => void (failure ??= f))
          .finally(() => in_flight.delete(task));
        in_flight.add(task);
      };

      const feed = await open_batch_feed(plan, await source.source.open(db.run.signal));
      // A cancelled run stops building at once, even while it waits for a batch.
      db.run.signal.addEventListener('abort', () => feed.close(), { once: true });
      try {
        // The next batch is built while the ones before it are sent.
        let next = feed.next(pacing.rows);
        for (;;) {
          const batch = await next;
          db.run.signal.throwIfAborted();
          if (batch === null) break;
          rows_read = batch.first + batch.count;
          while (in_flight.size >= pacing.concurrency && failure === null) await Promise.race(in_flight);
          if (failure !== null) throw failure;
          next = feed.next(pacing.rows);
          // Its failure is taken when it is awaited.
          next.catch(() => undefined);
          send(batch);
          report();
        }
        await Promise.all(in_flight);
        if (failure !== null) throw failure;
      } finally {
        feed.close();
      }
      fraction = 1;
      clear_checkpoint(source.key);
      return true;
    },
    apply() {
      report(true);
      write_stream(wb, { stage: 'done', resume_rows: 0, seconds_left: null });
    },
    failed(message) {
      report(true);
      write_stream(wb, { stage: 'failed', message, resume_rows: load_checkpoint(source.key)?.rows ?? 0 });
    },
  });
}
