// The client-code sketch that recreates a collection: a pure function of the collection definition.
// Inserted values are written as they are, unquoted and unescaped beyond what the template writes.

import { compact_json } from '../transport/json.ts';
import type { CollectionDefinition, PropertyDefinition } from '../database/records.ts';
import { member, property_list } from './values.ts';
import { is_multi_tenant, named_vectors, type NamedVector } from './vectors.ts';

const INDEX_TYPES = ['flat', 'dynamic', 'hnsw'];

/** The client's data-type constants, by lower-case type name. */
const CLIENT_TYPES: Record<string, string> = {
  boolean: 'BOOL',
  date: 'DATE',
  int: 'INT',
  number: 'NUMBER',
  object: 'OBJECT',
  text: 'TEXT',
};

/** "flat", "dynamic" or "hnsw": the lower-cased index type when it is one of them, else "hnsw". */
export function normalize_index_type(value: unknown): string {
  const type = typeof value === 'string' ? value.toLowerCase() : '';
  return INDEX_TYPES.includes(type) ? type : 'hnsw';
}

/**
 * The data-type expression of a property: `dataType.` and the client constant of its first type
 * (with `_ARRAY` for a list type), or the lower-cased type name in single quotes when there is none.
 */
export function client_data_type(data_type: unknown): string {
  const first = Array.isArray(data_type) ? data_type[0] : undefined;
  const name = first === undefined || first === null ? 'text' : inserted(first).toLowerCase();
  const is_list = name.endsWith('[]');
  const base = is_list ? name.slice(0, -2) : name;
  const constant = Object.hasOwn(CLIENT_TYPES, base) ? CLIENT_TYPES[base] : undefined;
  return constant === undefined ? `'${name}'` : `dataType.${constant}${is_list ? '_ARRAY' : ''}`;
}

/**
 * The plain text form of an inserted value: a text unchanged, a boolean as true or false, null as null,
 * a number in its shortest form; an object or a list (which the database does not send here) as compact JSON.
 */
function inserted(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (value === null || value === undefined) return 'null';
  return compact_json(value);
}

/** The value, or the fallback when it is missing or null. */
const or_default = (value: unknown, fallback: string): string => (value === undefined || value === null ? fallback : inserted(value));

const flag = (value: unknown): string => (value === false ? 'false' : 'true');

function property_block(property: PropertyDefinition): string[] {
  const lines = [
    '    {',
    `      name: '${or_default(property.name, '')}',`,
    `      dataType: ${client_data_type(property.dataType)},`,
    `      indexFilterable: ${flag(property.indexFilterable)},`,
    `      indexSearchable: ${flag(property.indexSearchable)},`,
  ];
  if (Object.hasOwn(property, 'indexRangeFilters') && property.indexRangeFilters !== undefined) {
    lines.push(`      indexRangeFilters: ${inserted(property.indexRangeFilters)},`);
  }
  lines.push('    }');
  return lines;
}

/** The client's vectorizer function of a module: "none", "text2VecOpenAI", "text2VecTransformers", ... */
export function client_vectorizer(module: string): string {
  if (module === 'text2vec-openai') return 'text2VecOpenAI';
  const text = /^text2vec-([a-z0-9-]+)$/.exec(module);
  if (!text) return 'none';
  const rest = text[1]!.split('-').map((part) => part.charAt(0).toUpperCase() + part.slice(1)).join('');
  return `text2Vec${rest}`;
}

/** The named-vector form: one vectorizer entry per vector, with its name, index type and distance. */
function named_vector_lines(vectors: NamedVector[]): string[] {
  return [
    '  vectorizers: [',
    ...vectors.flatMap((v, i) => [
      `    vectors.${client_vectorizer(v.vectorizer)}({`,
      `      name: '${v.name}',`,
      `      vectorIndexConfig: configure.vectorIndex.${normalize_index_type(v.index_type)}({`,
      `        distanceMetric: '${v.distance}',`,
      '      }),',
      `    })${i < vectors.length - 1 ? ',' : ''}`,
    ]),
    '  ],',
  ];
}

/** The sketch text: lines joined by a line feed, none after the last. */
export function generate_code_sketch(collection: CollectionDefinition): string {
  const vector_config = collection.vectorIndexConfig;
  const inverted = collection.invertedIndexConfig;
  const bm25 = member(inverted, 'bm25');
  const properties = property_list(collection);

  const property_lines: string[] = [];
  properties.forEach((property, i) => {
    const block = property_block(property);
    // Blocks are joined by a comma and a line feed: every closing line but the last gets the comma.
    if (i < properties.length - 1) block[block.length - 1] += ',';
    property_lines.push(...block);
  });
  if (property_lines.length === 0) property_lines.push('    // Add properties here');

  const vectors = named_vectors(collection);
  const vectorizer_lines =
    vectors.length > 0
      ? named_vector_lines(vectors)
      : [
          `  vectorizers: ${collection.vectorizer === 'text2vec-openai' ? 'vectors.text2VecOpenAI' : 'vectors.none'}({`,
          `    vectorIndexConfig: configure.vectorIndex.${normalize_index_type(collection.vectorIndexType)}({`,
          `      distanceMetric: '${or_default(member(vector_config, 'distance'), 'cosine')}',`,
          '    }),',
          '  }),',
        ];
  return [
    'await client.collections.create({',
    `  name: '${or_default(collection.class, '')}',`,
    ...vectorizer_lines,
    ...(is_multi_tenant(collection) ? ['  multiTenancy: configure.multiTenancy({ enabled: true }),'] : []),
    '  invertedIndex: configure.invertedIndex({',
    '    bm25: {',
    `      b: ${or_default(member(bm25, 'b'), '0.75')},`,
    `      k1: ${or_default(member(bm25, 'k1'), '1.2')},`,
    '    },',
    `    indexNullState: ${or_default(member(inverted, 'indexNullState'), 'false')},`,
    `    indexPropertyLength: ${or_default(member(inverted, 'indexPropertyLength'), 'false')},`,
    `    indexTimestamps: ${or_default(member(inverted, 'indexTimestamps'), 'false')},`,
    '  }),',
    '  properties: [',
    ...property_lines,
    '  ],',
    '});',
  ].join('\n');
}
