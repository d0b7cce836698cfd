// Where an interrupted import goes on: the rows at the start of the source whose batches the server has
// answered, all of them (batches run side by side and end in any order), kept in the page's storage under
// the source (name, size, time of change) and the collection, so that a new page can resume it too.

/** Counts the rows confirmed without a gap from the start of the source. */
export class ConfirmedRows {
  /** Batches answered ahead of a gap: first row (from 0) to the row after their last. */
  private ahead = new Map<number, number>();

  constructor(private done_rows = 0) {}

  get done(): number {
    return this.done_rows;
  }

  /** Notes a batch answered (rows `first` to `first + count - 1`); yields the rows confirmed without a gap. */
  confirm(first: number, count: number): number {
    this.ahead.set(first, first + count);
    for (let end = this.ahead.get(this.done_rows); end !== undefined; end = this.ahead.get(this.done_rows)) {
      this.ahead.delete(this.done_rows);
      this.done_rows = end;
    }
    return this.done_rows;
  }
}

export interface SourceIdentity {
  name: string;
  size: number;
  lastModified: number;
}

/** What is kept of an interrupted import. */
export interface Checkpoint {
  /** Rows at the start of the source the server answered. */
  rows: number;
  /** The column the ids came from ('' for ids derived from the row numbers). */
  id_column: string;
}

const PREFIX = 'kestrin.import.';

export const checkpoint_key = (source: SourceIdentity, collection: string): string =>
  `${PREFIX}${JSON.stringify([source.name, source.size, source.lastModified, collection])}`;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem' | 'removeItem'>;

const page_storage = (): Storage | null => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

/** The checkpoint kept under a key, or none (nothing kept, or not readable). */
export function load_checkpoint(key: string, storage: Storage | null = page_storage()): Checkpoint | null {
  try {
    const kept = JSON.parse(storage?.getItem(key) ?? 'null') as unknown;
    if (typeof kept !== 'object' || kept === null) return null;
    const { rows, id_column } = kept as Record<string, unknown>;
    if (typeof rows !== 'number' || !Number.isSafeInteger(rows) || rows <= 0 || typeof id_column !== 'string') return null;
    return { rows, id_column };
  } catch {
    return null;
  }
}

/** Keeps a checkpoint; a full or missing storage only means the import cannot be resumed. */
export function save_checkpoint(key: string, checkpoint: Checkpoint, storage: Storage | null = page_storage()): void {
  try {
    storage?.setItem(key, JSON.stringify(checkpoint));
  } catch {
    // Nothing to do: the import goes on, only without a point to resume from.
  }
}

export function clear_checkpoint(key: string, storage: Storage | null = page_storage()): void {
  try {
    storage?.removeItem(key);
  } catch {
    // As above.
  }
}
