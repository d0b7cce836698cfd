// Reading a collection's named vectors (`vectorConfig`) and its multi-tenancy setting. A definition comes
// from the database as it is, so odd shapes read as what they can be: an entry that is not an object is
// left out, a vectorizer that is not an object of one module reads as "none".

import type { CollectionDefinition } from '../database/records.ts';
import { quantizer_name } from './index_values.ts';
import { is_record, member } from './values.ts';

export interface NamedVector {
  name: string;
  /** The vectorizer module ("none" for a vector given with the objects). */
  vectorizer: string;
  index_type: string;
  /** The distance metric; "cosine" when the index settings leave it out. */
  distance: string;
  quantizer: string;
  /** The whole index configuration as the database gave it; undefined when missing. */
  index_config: unknown;
}

const cache = new WeakMap<object, NamedVector[]>();

/** The collection's named vectors, in the order of `vectorConfig`; none for a collection without them. */
export function named_vectors(collection: CollectionDefinition): NamedVector[] {
  const config = collection.vectorConfig;
  if (!is_record(config)) return [];
  let list = cache.get(config);
  if (!list) {
    list = Object.entries(config)
      .filter(([name, entry]) => name !== '' && is_record(entry))
      .map(([name, entry]) => {
        const vectorizer = member(entry, 'vectorizer');
        const modules = is_record(vectorizer) ? Object.keys(vectorizer) : typeof vectorizer === 'string' ? [vectorizer] : [];
        const index_config = member(entry, 'vectorIndexConfig');
        const index_type = member(entry, 'vectorIndexType');
        const distance = member(index_config, 'distance');
        return {
          name,
          vectorizer: modules[0] && modules[0] !== '' ? modules[0] : 'none',
          index_type: typeof index_type === 'string' && index_type !== '' ? index_type : 'hnsw',
          distance: typeof distance === 'string' && distance !== '' ? distance : 'cosine',
          quantizer: quantizer_name(index_config),
          index_config,
        };
      });
    cache.set(config, list);
  }
  return list;
}

/**
 * Whether a vectorizer module makes vectors from text, which semantic and hybrid searches need: the text
 * modules, the multi-modal ones (text among their media) and the multi-vector text modules. Image and
 * reference vectorizers take no text.
 */
export const is_text_vectorizer = (module: string): boolean => /^(text2vec|multi2vec|text2multivec)-/.test(module);

/** The distance metric of a collection's own vector index; "cosine" when the settings leave it out. */
export function collection_distance(collection: CollectionDefinition): string {
  const distance = member(collection.vectorIndexConfig, 'distance');
  return typeof distance === 'string' && distance !== '' ? distance : 'cosine';
}

/** The named vectors a semantic or hybrid search can target: those with a text vectorizer. */
export function text_vectors(collection: CollectionDefinition): NamedVector[] {
  return named_vectors(collection).filter((vector) => is_text_vectorizer(vector.vectorizer));
}

/** Whether the collection keeps its objects per tenant (the tab bar needs it too, so the session's values hold it). */
export { is_multi_tenant } from '../state/derived.ts';

/** One line for a named vector: "title: text2vec-openai, hnsw, cosine, no quantizer". */
export function vector_summary(vector: NamedVector): string {
  const quantizer = vector.quantizer === 'none' ? 'no quantizer' : vector.quantizer;
  return `${vector.name}: ${vector.vectorizer}, ${vector.index_type}, ${vector.distance}, ${quantizer}`;
}
