// The vectors of an object on its card: one line each (name, shape, norm, first values), opening to all its
// values, with copy and a search for the objects nearest to it by that vector.

import { useState } from 'preact/hooks';
import type { ObjectRecord } from '../database/records.ts';
import type { Workbench } from '../state/workbench.ts';
import { find_similar } from './listing.ts';
import { object_vectors, vector_line, type ObjectVector } from './object_vectors.ts';

function VectorRow({ wb, id, vector }: { wb: Workbench; id: string | null; vector: ObjectVector }) {
  const [copied, set_copied] = useState<'' | 'yes' | 'failed'>('');
  const label = vector.name === '' ? 'vector' : vector.name;
  const copy = () =>
    navigator.clipboard.writeText(JSON.stringify(vector.values)).then(
      () => set_copied('yes'),
      () => set_copied('failed'),
    );
  return (
    <details class="vector-row" data-vector={label}>
      <summary>
        <span class="vector-name">{label}</span> <span class="vector-line">{vector_line(vector.values)}</span>
      </summary>
      <div class="vector-actions">
        <button type="button" class="obj-btn secondary" onClick={() => void copy()}>
          {copied === 'yes' ? 'Copied' : copied === 'failed' ? 'Copy refused' : 'Copy vector'}
        </button>
        {id !== null && (
          <button type="button" class="obj-btn secondary" onClick={() => void find_similar(wb, id, vector.name)}>
            Find similar by {label}
          </button>
        )}
      </div>
      <pre class="vector-values" tabIndex={0}>
        {JSON.stringify(vector.values)}
      </pre>
    </details>
  );
}

export function VectorList({ wb, id, object }: { wb: Workbench; id: string | null; object: ObjectRecord }) {
  const vectors = object_vectors(object);
  if (vectors.length === 0) return null;
  return (
    <section class="object-vectors" aria-label="Vectors">
      {vectors.map((vector) => (
        <VectorRow key={vector.name} wb={wb} id={id} vector={vector} />
      ))}
    </section>
  );
}
