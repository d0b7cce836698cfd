// How a streamed import's batches are paced by the server's replies.

/**
 * The size of the batches a streamed import sends, and how many go at once, adjusted to the server's
 * replies: quick replies grow the batches, then the number sent side by side; a slow one takes back the
 * latter, then the former; a failure halves the batches and sends one at a time until a batch goes through
 * again.
 */
export class BatchPacing {
  static readonly FIRST_ROWS = 500;
  static readonly MIN_ROWS = 20;
  static readonly MAX_ROWS = 2000;
  /** The most source text one batch carries, whatever its row count (rows with long vectors). */
  static readonly MAX_CHARS = 8 * 1024 * 1024;
  /** Batches side by side: a server stores several at once; a browser opens at most six connections to it. */
  static readonly CONCURRENCY = 3;
  static readonly MAX_CONCURRENCY = 6;
  /** Replies quicker than this grow the batches; slower than `SLOW_MS` shrink them (well within the server's write timeout). */
  static readonly QUICK_MS = 1000;
  static readonly SLOW_MS = 10_000;

  rows = BatchPacing.FIRST_ROWS;
  concurrency = BatchPacing.CONCURRENCY;

  /** A batch answered after `ms` milliseconds. */
  answered(ms: number): void {
    this.concurrency = Math.max(this.concurrency, BatchPacing.CONCURRENCY);
    if (ms < BatchPacing.QUICK_MS) {
      if (this.rows < BatchPacing.MAX_ROWS) this.rows = Math.min(BatchPacing.MAX_ROWS, this.rows * 2);
      else this.concurrency = Math.min(BatchPacing.MAX_CONCURRENCY, this.concurrency + 1);
    } else if (ms > BatchPacing.SLOW_MS) {
      if (this.concurrency > BatchPacing.CONCURRENCY) this.concurrency--;
      else this.rows = Math.max(BatchPacing.MIN_ROWS, Math.floor(this.rows / 2));
    }
  }

  /** A batch failed (the server was busy, or the connection broke) and will be sent again. */
  failed(): void {
    this.rows = Math.max(BatchPacing.MIN_ROWS, Math.floor(this.rows / 2));
    this.concurrency = 1;
  }
}

/** The wait before attempt `attempt` (from 1) of a batch that failed: 0.5 s, 1 s, 2 s, ... at most 8 s. */
export const retry_delay_ms = (attempt: number): number => Math.min(8000, 500 * 2 ** (attempt - 1));
