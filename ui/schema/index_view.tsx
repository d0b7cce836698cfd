// The Index view: the current collection's vector index, inverted index and property index options,
// a quick reference of index choices and the client-code sketch. Read-only; no database call.

import { current_collection } from '../state/derived.ts';
import { pretty_json } from '../transport/json.ts';
import { collection_name, type CollectionDefinition } from '../database/records.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { generate_code_sketch } from './code_sketch.ts';
import { flag_label, format_config_value, property_index_counts, quantizer_name } from './index_values.ts';
import { field_cell, type_cell } from './property_table.tsx';
import { SummaryGrid } from './summary.tsx';
import { member, property_list, text_or } from './values.ts';
import { named_vectors } from './vectors.ts';
import './views.css';

const QUICK_REFERENCE: [term: string, text: string][] = [
  ['HNSW', 'Default for larger datasets and high-throughput vector search.'],
  ['Flat', 'Useful for smaller datasets or multi-tenant patterns.'],
  ['Dynamic', 'Useful when collections grow over time and need adaptive indexing.'],
  ['Range filters', 'Enable only for numeric/date fields that need greater-than or less-than queries.'],
];

const PROPERTY_INDEX_COLUMNS = ['Field', 'Type', 'Tokenization', 'Filter', 'Search', 'Range'];

/** The whole configuration as indented JSON; "{}" when it is missing or null. */
const config_json = (config: unknown) => (config === undefined || config === null ? '{}' : pretty_json(config));

function SectionHead({ id, title, text }: { id: string; title: string; text: string }) {
  return (
    <div class="index-section-head">
      <h2 id={id}>{title}</h2>
      <p class="help-line">{text}</p>
    </div>
  );
}

function Tiles({ tiles }: { tiles: [label: string, value: string][] }) {
  return (
    <dl class="kv-grid index-tiles">
      {tiles.map(([label, value]) => (
        <div class="kv-item" key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function Badge({ value, default_value }: { value: unknown; default_value: boolean }) {
  const flag = flag_label(value, default_value);
  return <span class={`flag-badge ${flag.badge_class}`}>{flag.label}</span>;
}

interface VectorCardProps {
  id: string;
  title: string;
  text: string;
  index_type: string;
  config: unknown;
  /** A named vector's vectorizer module, shown first; a collection's own index shows none. */
  vectorizer?: string;
}

/** One vector index: the collection's own, or a named vector's. */
function VectorIndexCard({ id, title, text, index_type, config, vectorizer }: VectorCardProps) {
  return (
    <section class="index-section" aria-labelledby={id}>
      <SectionHead id={id} title={title} text={text} />
      <Tiles
        tiles={[
          ...(vectorizer === undefined ? [] : [['Vectorizer', vectorizer] as [string, string]]),
          ['Type', index_type],
          ['Distance metric', format_config_value(member(config, 'distance'))],
          ['Quantizer', quantizer_name(config)],
          ['Filter strategy', format_config_value(member(config, 'filterStrategy'))],
          ['ef construction', format_config_value(member(config, 'efConstruction'))],
          ['Max connections', format_config_value(member(config, 'maxConnections'))],
        ]}
      />
      <pre class="index-code" role="region" tabIndex={0} aria-label={`${title} as JSON`}>
        {config_json(config)}
      </pre>
    </section>
  );
}

function IndexContent({ collection }: { collection: CollectionDefinition }) {
  const vector = collection.vectorIndexConfig;
  const inverted = collection.invertedIndexConfig;
  const bm25 = member(inverted, 'bm25');
  const properties = property_list(collection);
  const index_type = text_or(collection.vectorIndexType, 'hnsw');
  const vectors = named_vectors(collection);
  const inverted_json = config_json(inverted);
  const sketch = generate_code_sketch(collection);
  return (
    <div class="index-panel view-stack">
      <SummaryGrid
        class="index-summary"
        cards={
          vectors.length === 0
            ? [
                ['Vector index', index_type],
                // An empty distance text shows as it is here; the tile below shows "default" for it.
                ['Distance', text_or(member(vector, 'distance'), 'default', true)],
                ['Property indexes', property_index_counts(collection)],
              ]
            : [
                ['Named vectors', vectors.map((v) => v.name).join(', ')],
                ['Distance', [...new Set(vectors.map((v) => v.distance))].join(', ')],
                ['Property indexes', property_index_counts(collection)],
              ]
        }
      />
      <div class="index-grid">
        {vectors.length === 0 ? (
          <VectorIndexCard
            id="index-vector-title"
            title="Vector index configuration"
            text="Controls ANN search behavior for vector and hybrid workflows."
            index_type={index_type}
            config={vector}
          />
        ) : (
          vectors.map((v, i) => (
            <VectorIndexCard
              key={v.name}
              id={`index-vector-title-${i}`}
              title={`Named vector ${v.name}`}
              text={`The index of the vector "${v.name}", made by ${v.vectorizer === 'none' ? 'no vectorizer (vectors come with the objects)' : v.vectorizer}.`}
              index_type={v.index_type}
              config={v.index_config}
              vectorizer={v.vectorizer}
            />
          ))
        )}
        <section class="index-section" aria-labelledby="index-inverted-title">
          <SectionHead id="index-inverted-title" title="Inverted index configuration" text="Controls BM25, keyword, filtering, and metadata index behavior." />
          <Tiles
            tiles={[
              ['BM25 b', format_config_value(member(bm25, 'b'), '0.75')],
              ['BM25 k1', format_config_value(member(bm25, 'k1'), '1.2')],
              ['Null state', flag_label(member(inverted, 'indexNullState')).label],
              ['Property length', flag_label(member(inverted, 'indexPropertyLength')).label],
              ['Timestamps', flag_label(member(inverted, 'indexTimestamps')).label],
              ['Stopwords', text_or(member(member(inverted, 'stopwords'), 'preset'), 'default', true)],
            ]}
          />
          <pre class="index-code" role="region" tabIndex={0} aria-label="Inverted index configuration as JSON">
            {inverted_json}
          </pre>
        </section>
      </div>
      <section class="index-section index-properties" aria-labelledby="index-properties-title">
        <SectionHead
          id="index-properties-title"
          title="Property-level index options"
          text="Enable only the filters and search paths your workload needs to control memory and storage."
        />
        <div class="data-table index-property-table" role="table" aria-label={`Property index options of ${collection_name(collection)}`} tabIndex={0}>
          <div class="table-head table-header index-property-header" role="row">
            {PROPERTY_INDEX_COLUMNS.map((column) => (
              <span role="columnheader" key={column}>
                {column}
              </span>
            ))}
          </div>
          {properties.map((property, i) => (
            <div class="table-row index-property-row" role="row" key={i}>
              {field_cell(property)}
              {type_cell(property)}
              <div role="cell">{text_or(property.tokenization, 'default')}</div>
              <div role="cell">
                <Badge value={property.indexFilterable} default_value={true} />
              </div>
              <div role="cell">
                <Badge value={property.indexSearchable} default_value={true} />
              </div>
              <div role="cell">
                <Badge value={property.indexRangeFilters} default_value={false} />
              </div>
            </div>
          ))}
        </div>
        {properties.length === 0 ? <p class="empty-state table-empty">No properties.</p> : null}
      </section>
      <div class="index-grid">
        <section class="index-section" aria-labelledby="index-reference-title">
          <SectionHead id="index-reference-title" title="Quick reference" text="Use these as starting points when creating a new collection." />
          <dl class="kv-grid reference-grid">
            {QUICK_REFERENCE.map(([term, text]) => (
              <div class="kv-item" key={term}>
                <dt>{term}</dt>
                <dd>{text}</dd>
              </div>
            ))}
          </dl>
        </section>
        <section class="index-section" aria-labelledby="index-sketch-title">
          <SectionHead id="index-sketch-title" title="TypeScript SDK sketch" text="Generated from this collection's current schema values." />
          <pre class="index-code sketch-code" role="region" tabIndex={0} aria-label="Code sketch">
            {sketch}
          </pre>
        </section>
      </div>
    </div>
  );
}

export function IndexPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  const collection = current_collection(state);
  return collection ? <IndexContent collection={collection} /> : <></>;
}
