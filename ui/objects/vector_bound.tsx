// The bound of a semantic search: a certainty where the searched vector uses the cosine distance (the only
// one the database turns into a certainty), else a largest distance, blank for none.

import { current_collection } from '../state/derived.ts';
import type { SearchMode } from './search.ts';
import type { ObjectsViewState } from './objects_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { change_search } from './listing.ts';
import { search_distance } from './search.ts';

const CERTAINTIES = [0.5, 0.6, 0.65, 0.7, 0.75, 0.8, 0.9];

export function VectorBound({ wb, state, mode }: { wb: Workbench; state: ObjectsViewState; mode: SearchMode }) {
  const current = current_collection(state);
  if (!current || (mode !== 'semantic' && mode !== 'hybrid')) return null;
  const distance = search_distance(current, state.target_vector);
  if (distance === 'cosine') {
    return (
      <label class="search-control">
        <span class="field-caption">Certainty</span>
        <select value={String(state.certainty)} onChange={(e) => change_search(wb, { certainty: Number(e.currentTarget.value) })}>
          {CERTAINTIES.map((c) => (
            <option key={c} value={String(c)}>
              {c.toFixed(2)}
            </option>
          ))}
        </select>
      </label>
    );
  }
  // A hybrid search sends neither bound.
  if (mode !== 'semantic') return null;
  return (
    <label class="search-control">
      <span class="field-caption">Max distance</span>
      <input
        type="text"
        inputMode="decimal"
        placeholder="any"
        title={`The vector uses the ${distance} distance, which has no certainty: a search can keep only results up to a distance.`}
        value={state.max_distance}
        onInput={(e) => change_search(wb, { max_distance: e.currentTarget.value })}
      />
    </label>
  );
}
