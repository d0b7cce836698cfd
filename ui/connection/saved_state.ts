// The saved connections' part: the list, the connection the form was filled from, the boxes of "Save as",
// the entry being edited, and the quick switcher.

import { define_part } from '../state/store.ts';
import type { SavedConnection } from './saved.ts';

export interface SavedState {
  saved_connections: SavedConnection[];
  /** The saved connection whose settings were last put into the form ('' for none). */
  filled_id: string;
  /** "Remember key" of the next save: off until the user turns it on. */
  remember_key: boolean;
  save_name: string;
  save_colour: string;
  /** The entry whose name, colour and default collection are being edited ('' for none). */
  editing_id: string;
  /** The entry whose deletion waits for the user's confirmation ('' for none). */
  deleting_id: string;
  saved_busy: boolean;
  saved_error: string;
  saved_notice: string;
  switcher_open: boolean;
}

export const saved_part = define_part<SavedState>('saved_connections', () => ({
  saved_connections: [],
  filled_id: '',
  remember_key: false,
  save_name: '',
  save_colour: '',
  editing_id: '',
  deleting_id: '',
  saved_busy: false,
  saved_error: '',
  saved_notice: '',
  switcher_open: false,
}));
