// The copy part: the saved connection a collection is copied to, the target's key typed for this copy
// (never stored), and the copy running or ended.

import { define_part } from '../state/store.ts';

/** How a tenant's objects (or the collection's, '' for none) compare once the copy ended. */
export interface CopyCount {
  tenant: string;
  source: number | null;
  target: number | null;
}

export interface CopyRun {
  stage: 'running' | 'done' | 'failed' | 'cancelled';
  collection: string;
  target_name: string;
  /** What the copy does now (the definition, the tenants, the objects, the counts). */
  phase: string;
  copied: number;
  /** The source's object count, when it could be read. */
  total: number | null;
  refused: number;
  /** The settings of the definition the target refused, left out. */
  left_out: string[];
  counts: CopyCount[];
  message: string;
}

export interface CopyState {
  copy_target: string;
  copy_key: string;
  copying: boolean;
  copy_run: CopyRun | null;
}

export const copy_part = define_part<CopyState>('copy', () => ({ copy_target: '', copy_key: '', copying: false, copy_run: null }));
