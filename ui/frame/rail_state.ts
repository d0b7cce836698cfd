// The rail's own part: the collection search, and its only writer.

import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';

export interface RailState {
  collection_filter: string;
}

export const rail_part = define_part<RailState>('rail', () => ({ collection_filter: '' }));

export function set_collection_filter(wb: Workbench, text: string): void {
  wb.store.write(rail_part, { collection_filter: text });
}
