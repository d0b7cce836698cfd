// The consistency level beside the controls that read and write a replicated collection.

import { current_collection } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { choose_consistency, consistency_part, CONSISTENCY_LEVELS, replication_factor, type ConsistencyLevel } from './consistency.ts';

export function ConsistencyChooser({ wb }: { wb: Workbench }) {
  const collection = current_collection(use_part(wb.store, session_part));
  const { consistency_level } = use_part(wb.store, consistency_part);
  const factor = replication_factor(collection);
  if (factor < 2) return null;
  return (
    <label class="search-control" title={`Reads and writes wait for one, a quorum or all of the ${factor} replicas (the server's default: QUORUM).`}>
      <span class="field-caption">Consistency</span>
      <select aria-label="Consistency level" value={consistency_level} onChange={(e) => choose_consistency(wb, e.currentTarget.value as ConsistencyLevel)}>
        {CONSISTENCY_LEVELS.map((level) => (
          <option key={level} value={level}>
            {level}
          </option>
        ))}
      </select>
    </label>
  );
}
