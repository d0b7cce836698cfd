// The batches of a streamed import, built from the source's bytes: decoded, cut into records, read as
// rows, given their ids and written as the JSON text of a batch request. It runs in a worker (see
// batch_feed.ts) and asks for bytes only while it builds a batch, so that no more of the source is held
// than the batch being built needs.

import type { CollectionDefinition } from '../database/records.ts';
import { BatchPacing } from './batch_pacing.ts';
import type { BatchRows } from './batch_rows.ts';
import { csv_rows, is_unread, json_line_row, RecordSplitter, type RecordFormat, type SourceRecord, type SourceRow, type UnreadRecord } from './chunks.ts';
import { rename_following_rows, type FieldNameMap } from './inference.ts';
import { key_id, row_number_id } from './row_ids.ts';
import type { ImportRow } from './rows.ts';
import { StreamDecoder } from './sources.ts';

/** How the rows of a run become objects: fixed when it starts (a value a worker can be given). */
export interface BatchPlan {
  format: RecordFormat;
  /** The CSV header line. */
  header: string;
  rename: FieldNameMap | null;
  /** The collection the rows go to; its properties type the CSV cells. */
  collection: string;
  definition: CollectionDefinition | null;
  /** The column the ids come from ('' derives them from `namespace` and the row number). */
  id_column: string;
  namespace: string;
  /** The tenant of rows that name none; '' when the collection has no tenants. */
  tenant: string;
  multi_tenant: boolean;
  /** Rows at the start of the source that are only counted (answered in an earlier run). */
  skip: number;
}

/** A batch ready to be sent, with what maps the server's answer back to the source. */
export interface BuiltBatch extends BatchRows {
  /** The first row it covers (from 0) and how many: refused and unreadable ones included. */
  first: number;
  count: number;
  /** The request body: `{"objects":[...]}`. */
  body: string;
  /** Bytes of the source read when the batch was built. */
  bytes: number;
}

/** Records read as rows in one step. */
const STEP_RECORDS = 1000;

/** Gives the next chunk of the source's bytes, or null at its end. */
export type ReadBytes = () => Promise<Uint8Array | null>;

export class BatchBuilder {
  private readonly decoder = new StreamDecoder();
  private readonly splitter: RecordSplitter;
  /** Records read and not yet in a batch. */
  private records: SourceRecord[] = [];
  private taken = 0;
  private header_seen: boolean;
  private ended = false;
  private bytes = 0;
  /** Rows counted so far (from the source's start). */
  private number = 0;

  constructor(
    private readonly plan: BatchPlan,
    private readonly read: ReadBytes,
  ) {
    this.splitter = new RecordSplitter(plan.format);
    this.header_seen = plan.format !== 'csv';
  }

  /** The next batch, of at most `rows` rows; null once the source has no more. */
  async next(rows: number): Promise<BuiltBatch | null> {
    // Records are read first: the rows passed over before a checkpoint are counted by then.
    if (this.taken === this.records.length && !(await this.fill())) return null;
    const batch: BuiltBatch = { first: this.number, count: 0, body: '', lines: [], texts: [], unread: [], bytes: 0 };
    const objects: string[] = [];
    let chars = 0;
    while (batch.count < rows && chars < BatchPacing.MAX_CHARS) {
      if (this.taken === this.records.length && !(await this.fill())) break;
      const step = this.records.slice(this.taken, this.taken + Math.min(STEP_RECORDS, rows - batch.count));
      const read = this.rows_of(step);
      const properties = rename_following_rows(
        read.map((row) => (is_unread(row) ? {} : row.properties)),
        this.plan.rename,
      );
      let used = 0;
      for (; used < read.length && chars < BatchPacing.MAX_CHARS; used++) {
        const row = read[used]!;
        this.number++;
        batch.count++;
        if (is_unread(row)) batch.unread.push({ line: row.line, message: row.message, text: row.text });
        else {
          objects.push(this.object_json({ ...row, properties: properties[used] as ImportRow }));
          batch.lines.push(row.line);
          batch.texts.push(row.text);
          chars += row.text.length;
        }
      }
      this.taken += used;
    }
    batch.body = `{"objects":[${objects.join(',')}]}`;
    batch.bytes = this.bytes;
    return batch;
  }

  /** Reads chunks until records are waiting; false at the source's end with none left. */
  private async fill(): Promise<boolean> {
    this.records = [];
    this.taken = 0;
    while (this.records.length === 0 && !this.ended) {
      const chunk = await this.read();
      let found: SourceRecord[];
      if (chunk === null) {
        this.ended = true;
        found = [...this.splitter.push(this.decoder.end()), ...this.splitter.end()];
      } else {
        this.bytes += chunk.length;
        found = this.splitter.push(this.decoder.push(chunk));
      }
      if (!this.header_seen && found.length > 0) {
        found = found.slice(1);
        this.header_seen = true;
      }
      // Records before the checkpoint were answered already: only counted.
      const passed = Math.min(found.length, Math.max(0, this.plan.skip - this.number));
      this.number += passed;
      this.records = passed > 0 ? found.slice(passed) : found;
    }
    return this.records.length > 0;
  }

  private rows_of(records: readonly SourceRecord[]): (SourceRow | UnreadRecord)[] {
    return this.plan.format === 'csv' ? csv_rows(this.plan.header, records, this.plan.definition) : records.map(json_line_row);
  }

  /** The JSON text of a row's object, numbered by the rows counted so far. */
  private object_json(row: SourceRow): string {
    const plan = this.plan;
    const key = plan.id_column === '' ? null : key_id(plan.collection, row.properties[plan.id_column]);
    const object: Record<string, unknown> = { class: plan.collection, id: row.id ?? key ?? row_number_id(plan.namespace, this.number), properties: row.properties };
    if (row.vector !== undefined) object.vector = row.vector;
    if (row.vectors !== undefined) object.vectors = row.vectors;
    const tenant = row.tenant ?? plan.tenant;
    if (plan.multi_tenant && tenant !== '') object.tenant = tenant;
    return JSON.stringify(object);
  }
}
