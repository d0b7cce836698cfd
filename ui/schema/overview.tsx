// The Overview view: a summary of the loaded schema and one card per collection with its property table.
// The content panel draws the lines for "no schema" and "no collections" itself.

import { Component } from 'preact';
import { useMemo } from 'preact/hooks';
import { use_batches } from '../widgets/batches.ts';
import { Groups } from '../widgets/groups.tsx';
import { form_part } from '../connection/form_state.ts';
import { base_url } from '../database/endpoint.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { collections, total_property_count } from '../state/derived.ts';
import { select_collection } from '../state/navigation.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import { counts_part, type ObjectCount } from './object_counts.ts';
import { count_inputs, count_text, shown_count, tenant_count_texts, use_counted } from './counts.ts';
import { named_vectors, vector_summary } from './vectors.ts';
import type { Workbench } from '../state/workbench.ts';
import { PropertyTable } from './property_table.tsx';
import { SummaryGrid } from './summary.tsx';
import { property_list, text_or } from './values.ts';
import './views.css';

/** The Open button: the collection's Schema view, shown from its top rather than at the card's scroll offset. */
function open_schema(wb: Workbench, collection: CollectionDefinition) {
  select_collection(wb, collection, 'schema');
  window.scrollTo({ top: 0 });
}

interface CardProps {
  wb: Workbench;
  collection: CollectionDefinition;
  index: number;
  count: ObjectCount | undefined;
}

function CardTitle({ collection, heading_id }: { collection: CollectionDefinition; heading_id: string }) {
  return (
    <>
      <h2 id={heading_id}>{collection_name(collection)}</h2>
      <p class="overview-card-description">{text_or(collection.description, 'No description')}</p>
    </>
  );
}

function SchemaChips({ collection }: { collection: CollectionDefinition }) {
  const vectors = named_vectors(collection);
  return (
    <>
      {vectors.length === 0 ? (
        <>
          <span class="info-chip">{text_or(collection.vectorizer, 'no vectorizer')}</span>
          <span class="info-chip">{text_or(collection.vectorIndexType, 'default index')}</span>
        </>
      ) : (
        vectors.map((v) => (
          <span class="info-chip vector-chip" key={v.name}>
            {vector_summary(v)}
          </span>
        ))
      )}
      <span class="info-chip">{property_list(collection).length} fields</span>
    </>
  );
}

function CountChips({ count }: { count: ObjectCount | undefined }) {
  const text = count_text(count);
  return (
    <>
      {text !== '' && <span class="info-chip count-chip">{text}</span>}
      {tenant_count_texts(count).map((text) => (
        <span class="info-chip tenant-chip" key={text}>
          {text}
        </span>
      ))}
    </>
  );
}

function CardBody({ collection }: { collection: CollectionDefinition }) {
  const properties = property_list(collection);
  return (
    <>
      <PropertyTable properties={properties} label={`Properties of ${collection_name(collection)}`} />
      {properties.length === 0 ? <p class="empty-state table-empty">No properties.</p> : null}
    </>
  );
}

function OverviewCardContent({ wb, collection, index, count }: CardProps) {
  const name = collection_name(collection);
  const heading_id = `overview-card-${index}`;
  // The counts arrive after the card is drawn and are all that changes then: the parts made from the schema
  // are kept as the same elements, which are not redrawn.
  const fixed = useMemo(
    () => ({
      title: <CardTitle collection={collection} heading_id={heading_id} />,
      chips: <SchemaChips collection={collection} />,
      body: <CardBody collection={collection} />,
    }),
    [collection, heading_id],
  );
  return (
    <article class="overview-card" aria-labelledby={heading_id}>
      <div class="overview-card-head">
        <div class="overview-card-title">
          {fixed.title}
          <div class="chip-row">
            {fixed.chips}
            <CountChips count={count} />
          </div>
        </div>
        <button type="button" class="overview-open" aria-label={`Open ${name}`} onClick={() => open_schema(wb, collection)}>
          Open
        </button>
      </div>
      {fixed.body}
    </article>
  );
}

/** Redrawn only when its collection or its count changes: the counts arrive after the cards are drawn. */
class OverviewCard extends Component<CardProps> {
  override shouldComponentUpdate(next: CardProps): boolean {
    const p = this.props;
    return p.collection !== next.collection || p.count !== next.count || p.index !== next.index || p.wb !== next.wb;
  }

  override render() {
    return <OverviewCardContent {...this.props} />;
  }
}

/**
 * Cards drawn with the first frame of a schema. A larger schema draws the rest a batch per task after it,
 * so that the rail and the first screen of cards show without waiting for thousands of cards, and the
 * page takes input in between.
 */
export const FIRST_CARDS = 300;
/** Cards per group (see Groups). */
const CARD_GROUP = 50;
/** A card's height without property rows (the space above it included), and a property row's. */
const CARD_HEIGHT = 216;
const PROPERTY_ROW_HEIGHT = 77;

export function OverviewPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  const { object_counts: counts } = use_part(wb.store, counts_part);
  const list = collections(state);
  // The cards change only with the schema: other changes of the state (typing in the rail) and each batch
  // leave the groups of cards already drawn as they are. The counts arrive after the cards and go in a
  // batch per task too; a batch redraws only the cards it counts.
  const counted = use_counted(counts, list.length);
  const drawn = use_batches(list, list.length, FIRST_CARDS);

  if (list.length === 0) return <></>;
  return (
    <div class="overview-panel view-stack">
      <SummaryGrid
        cards={[
          ['Collections', String(list.length)],
          ['Total properties', String(total_property_count(state))],
          ['Endpoint', state.connection?.base_url ?? base_url(wb.store.read(form_part).endpoint_text)],
        ]}
      />
      <Groups
        length={Math.min(drawn, list.length)}
        size={CARD_GROUP}
        entry={(i) => <OverviewCard key={i} wb={wb} collection={list[i]!} index={i} count={shown_count(counts, counted, i, list[i]!)} />}
        inputs={(start, end) => [wb, list, ...count_inputs(counts, counted, start, end)]}
        height={(i) => CARD_HEIGHT + PROPERTY_ROW_HEIGHT * property_list(list[i]!).length}
      />
    </div>
  );
}
