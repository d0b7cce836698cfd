// The Aliases view's part: the database's aliases with their collections, the form of a new alias, the
// alias being repointed and the one whose deletion waits for a confirmation.

import type { AliasEntry } from '../database/records.ts';
import { define_part } from '../state/store.ts';

export interface AliasesState {
  /** None before the first read, and on a server without aliases. */
  alias_list: AliasEntry[] | null;
  aliases_loading: boolean;
  aliases_error: string;
  /** The form of a new alias. */
  alias_name: string;
  alias_target: string;
  /** The alias being repointed, with the collection chosen for it. */
  alias_repointing: { alias: string; collection: string } | null;
  /** The alias whose deletion waits for a confirmation. */
  alias_deleting: string;
  alias_saving: boolean;
  /** A refused creation, repointing or deletion, in the server's words. */
  alias_action_error: string;
}

export const aliases_part = define_part<AliasesState>('aliases', () => ({
  alias_list: null,
  aliases_loading: false,
  aliases_error: '',
  alias_name: '',
  alias_target: '',
  alias_repointing: null,
  alias_deleting: '',
  alias_saving: false,
  alias_action_error: '',
}));

const grouped = new WeakMap<readonly AliasEntry[], ReadonlyMap<string, string[]>>();
const NONE: ReadonlyMap<string, string[]> = new Map();

/** The aliases of each collection, by collection name; the same map while the list stays the same. */
export function aliases_by_collection(list: readonly AliasEntry[] | null): ReadonlyMap<string, string[]> {
  if (list === null) return NONE;
  let map = grouped.get(list) as Map<string, string[]> | undefined;
  if (map) return map;
  map = new Map();
  for (const { alias, collection } of list) map.set(collection, [...(map.get(collection) ?? []), alias]);
  grouped.set(list, map);
  return map;
}
