// The Schema view: the current collection's vectorizer, vector index and replication, its property table,
// and the danger zone that opens the deletion dialog.

import { permit_title, use_may } from '../access/permitted.tsx';
import { CollectionChanges } from '../collection_changes/changes_view.tsx';
import { collection_name } from '../database/records.ts';
import { current_collection } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { open_delete_dialog } from './delete_collection.ts';
import { PropertyTable } from './property_table.tsx';
import { SummaryGrid } from './summary.tsx';
import { member, property_list, text_or } from './values.ts';
import { is_multi_tenant, named_vectors, vector_summary } from './vectors.ts';
import './views.css';

export function SchemaPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  const may = use_may(wb);
  const collection = current_collection(state);
  if (!collection) return <></>;
  const name = collection_name(collection);
  const may_delete = may('delete_collections', { collection: name });
  const vectors = named_vectors(collection);
  // Only a missing or null factor is "default"; a factor of 0 shows 0.
  const replication: [string, string] = ['Replication', text_or(member(collection.replicationConfig, 'factor'), 'default', true)];
  return (
    <div class="schema-panel view-stack">
      <SummaryGrid
        cards={
          vectors.length === 0
            ? [['Vectorizer', text_or(collection.vectorizer, 'none')], ['Vector index', text_or(collection.vectorIndexType, 'default')], replication]
            : [['Named vectors', String(vectors.length)], ['Multi-tenancy', is_multi_tenant(collection) ? 'enabled' : 'disabled'], replication]
        }
      />
      {vectors.length > 0 && (
        <ul class="vector-list" aria-label={`Named vectors of ${name}`}>
          {vectors.map((v) => (
            <li class="vector-summary" key={v.name}>
              {vector_summary(v)}
            </li>
          ))}
        </ul>
      )}
      <PropertyTable properties={property_list(collection)} label={`Properties of ${name}`} />
      <CollectionChanges wb={wb} collection={collection} />
      <section class="danger-zone" aria-labelledby="danger-zone-title">
        <div class="danger-zone-text">
          <h2 id="danger-zone-title">⚠ Danger Zone</h2>
          <p>Permanently delete this collection and all its objects.</p>
        </div>
        <button
          type="button"
          class="danger-btn"
          disabled={!may_delete.allowed}
          title={permit_title(may_delete)}
          onClick={() => open_delete_dialog(wb)}
        >
          🗑 Delete Collection
        </button>
      </section>
    </div>
  );
}
