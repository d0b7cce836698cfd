// Ranking over the stored objects of one class: BM25 keyword search, vector
// search and hybrid search with the real server's default relativeScoreFusion.

import { cosineDistance } from './embedder.js';
import { isTextType, searchedVector } from './model.js';
import type { ClassDef, Database, Json, PropertyDef, StoredObject } from './model.js';
import { stopwordsFor, tokenize } from './text.js';

export interface KeywordHit {
  object: StoredObject;
  score: number;
  explainScore: string;
}

export interface VectorHit {
  object: StoredObject;
  distance: number;
  /** Only for cosine distance. */
  certainty?: number;
}

const byId = (a: StoredObject, b: StoredObject): number => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
const byScoreThenId = (a: KeywordHit, b: KeywordHit): number => b.score - a.score || byId(a.object, b.object);

// ---------------------------------------------------------------------------
// BM25

interface WeightedProperty {
  prop: PropertyDef;
  boost: number;
}

/**
 * The text properties a keyword search looks at: all searchable ones, or the
 * listed ones ("title^2" boosts a property's score).
 */
function searchedProperties(cls: ClassDef, names: string[] | undefined): WeightedProperty[] {
  const searchable = (cls.properties ?? []).filter((p) => isTextType(p.dataType) && p.indexSearchable);
  if (!names) return searchable.map((prop) => ({ prop, boost: 1 }));
  const out: WeightedProperty[] = [];
  for (const entry of names) {
    const [name = '', boostText] = entry.split('^');
    // Property names are matched like the real server does: first letter case-insensitive.
    const lowerFirst = name.charAt(0).toLowerCase() + name.slice(1);
    const prop = searchable.find((p) => p.name === name) ?? searchable.find((p) => p.name === lowerFirst);
    const boost = boostText === undefined ? 1 : Number(boostText);
    if (prop && Number.isFinite(boost)) out.push({ prop, boost });
  }
  return out;
}

/** Tokens of a stored text or text[] value; undefined when the object has no value. */
function valueTokens(value: Json | undefined, tokenization: string): string[] | undefined {
  if (typeof value === 'string') return tokenize(value, tokenization);
  if (Array.isArray(value)) return value.flatMap((v) => (typeof v === 'string' ? tokenize(v, tokenization) : []));
  return undefined;
}

/**
 * Query terms with their multiplicity. The real server drops stopwords from the
 * query only for "word" tokenization; repeated terms count repeatedly.
 */
function queryTerms(query: string, tokenization: string, stopwords: Set<string>): Map<string, number> {
  const terms = new Map<string, number>();
  for (const term of tokenize(query, tokenization)) {
    if (tokenization === 'word' && stopwords.has(term)) continue;
    terms.set(term, (terms.get(term) ?? 0) + 1);
  }
  return terms;
}

/** BM25 over the class's searchable properties; the object's score sums the per-property scores. */
export function bm25Search(db: Database, cls: ClassDef, query: string, properties?: string[]): KeywordHit[] {
  const objects = db.sortedObjects(cls.class);
  const total = objects.length;
  const { k1, b } = cls.invertedIndexConfig.bm25;
  const stopwords = stopwordsFor(cls);
  const hits = new Map<string, { object: StoredObject; score: number; explain: string[] }>();

  for (const { prop, boost } of searchedProperties(cls, properties)) {
    const tokenization = prop.tokenization ?? 'word';
    const terms = queryTerms(query, tokenization, stopwords);
    if (terms.size === 0) continue;
    // Only objects that have the property count towards its average length.
    const docs = objects.flatMap((object) => {
      const tokens = valueTokens(object.properties[prop.name], tokenization);
      return tokens ? [{ object, tokens }] : [];
    });
    const avgLen = docs.reduce((sum, d) => sum + d.tokens.length, 0) / (docs.length || 1);

    for (const [term, count] of terms) {
      const matching = docs
        .map((d) => ({ ...d, tf: d.tokens.filter((t) => t === term).length }))
        .filter((d) => d.tf > 0);
      const n = matching.length;
      const idf = Math.log(1 + (total - n + 0.5) / (n + 0.5));
      for (const { object, tokens, tf } of matching) {
        const len = tokens.length;
        const termScore = (idf * tf * (k1 + 1)) / (tf + k1 * (1 - b + (b * len) / (avgLen || 1)));
        const hit = hits.get(object.id) ?? { object, score: 0, explain: [] };
        hit.score += boost * count * termScore;
        hit.explain.push(`BM25F_${term}_frequency:${tf}, BM25F_${term}_propLength:${len}`);
        hits.set(object.id, hit);
      }
    }
  }

  return [...hits.values()]
    .filter((h) => h.score > 0)
    .map((h) => ({ object: h.object, score: h.score, explainScore: `, ${h.explain.join(', ')}` }))
    .sort(byScoreThenId);
}

// ---------------------------------------------------------------------------
// Vector search

type DistanceFn = (a: number[], b: number[]) => number;

/** The distance metrics of the real server's vector index. */
const DISTANCES: Record<string, DistanceFn> = {
  cosine: cosineDistance,
  dot: (a, b) => -a.reduce((sum, x, i) => sum + x * b[i]!, 0),
  'l2-squared': (a, b) => a.reduce((sum, x, i) => sum + (x - b[i]!) ** 2, 0),
  manhattan: (a, b) => a.reduce((sum, x, i) => sum + Math.abs(x - b[i]!), 0),
  hamming: (a, b) => a.reduce((sum, x, i) => sum + (x === b[i] ? 0 : 1), 0),
};

/**
 * Objects with a vector, nearest first, using the class's distance metric.
 * Throws (with the real server's wording) for a certainty on a non-cosine
 * index and for vectors of different lengths.
 */
export function vectorSearch(
  db: Database,
  cls: ClassDef,
  vector: number[],
  limits: { certainty?: number; distance?: number } = {},
): VectorHit[] {
  const metric = cls.vectorIndexConfig?.distance ?? 'cosine';
  const distanceOf = DISTANCES[metric] ?? cosineDistance;
  const isCosine = distanceOf === cosineDistance;
  if (limits.certainty !== undefined && !isCosine) {
    throw new Error(`can't compute and return certainty when vector index is configured with ${metric} distance`);
  }
  const hits: VectorHit[] = [];
  for (const object of db.objectsOf(cls.class).values()) {
    const own = searchedVector(cls, object);
    if (!own) continue;
    if (own.length !== vector.length) {
      throw new Error(`vector lengths don't match: ${vector.length} vs ${own.length}`);
    }
    const distance = distanceOf(vector, own);
    const hit: VectorHit = { object, distance };
    if (isCosine) hit.certainty = 1 - distance / 2;
    if (limits.distance !== undefined && distance > limits.distance) continue;
    if (limits.certainty !== undefined && hit.certainty! < limits.certainty) continue;
    hits.push(hit);
  }
  return hits.sort((a, b) => a.distance - b.distance || byId(a.object, b.object));
}

// ---------------------------------------------------------------------------
// Hybrid search

/** Min-max normalisation to [0, 1]; a single value or all-equal values normalise to 1. */
function normalise(values: number[]): number[] {
  const min = Math.min(...values);
  const max = Math.max(...values);
  return values.map((v) => (max === min ? 1 : (v - min) / (max - min)));
}

/**
 * Hybrid search. With relativeScoreFusion (the default) the keyword and the vector result lists are
 * normalised separately, weighted (1 - alpha) and alpha, and summed per object; with rankedFusion each
 * list gives its i-th hit (from 0) weight / (i + 60). Without a vector only the keyword part contributes.
 */
export function hybridSearch(
  db: Database,
  cls: ClassDef,
  query: string,
  alpha: number,
  vector: number[] | undefined,
  properties?: string[],
  fusion: 'relative' | 'ranked' = 'relative',
): KeywordHit[] {
  const keyword = alpha < 1 ? bm25Search(db, cls, query, properties) : [];
  const nearest = alpha > 0 && vector ? vectorSearch(db, cls, vector) : [];
  const fused = new Map<string, { object: StoredObject; score: number; explain: string[] }>();
  const add = (object: StoredObject, part: number, explain: string) => {
    const entry = fused.get(object.id) ?? { object, score: 0, explain: [] };
    entry.score += part;
    entry.explain.push(explain);
    fused.set(object.id, entry);
  };

  if (fusion === 'ranked') {
    const lists = [
      { name: 'keyword,bm25', weight: 1 - alpha, objects: keyword.map((h) => h.object) },
      { name: 'vector,hybridVector', weight: alpha, objects: nearest.map((h) => h.object) },
    ];
    for (const { name, weight, objects } of lists) {
      objects.forEach((object, i) => {
        const part = Math.fround(weight / (i + 60));
        add(object, part, `Hybrid (Result Set ${name}) Document ${object.id} contributed ${part} to the score`);
      });
    }
    return [...fused.values()].map((e) => ({ object: e.object, score: e.score, explainScore: e.explain.join('\n') })).sort(byScoreThenId);
  }

  normalise(keyword.map((h) => h.score)).forEach((norm, i) => {
    const { object, score } = keyword[i]!;
    add(object, (1 - alpha) * norm, `(Result Set keyword,bm25) Document ${object.id}: original score ${score}, normalized score: ${norm}`);
  });
  // For distances smaller is better: (maxDist - d) / (maxDist - minDist).
  normalise(nearest.map((h) => -h.distance)).forEach((norm, i) => {
    const { object, distance } = nearest[i]!;
    add(object, alpha * norm, `(Result Set vector,hybridVector) Document ${object.id}: original score ${1 - distance}, normalized score: ${norm}`);
  });

  return [...fused.values()]
    .map((e) => ({ object: e.object, score: e.score, explainScore: e.explain.join(' - ') }))
    .sort(byScoreThenId);
}

// ---------------------------------------------------------------------------
// Score formatting

/** Place the decimal point: digits × 10^-scale, without exponent form or trailing zeros. */
function plainDecimal(digits: string, scale: number): string {
  if (scale <= 0) return digits + '0'.repeat(-scale);
  const padded = digits.padStart(scale + 1, '0');
  const int = padded.slice(0, padded.length - scale);
  const frac = padded.slice(padded.length - scale).replace(/0+$/, '');
  return frac ? `${int}.${frac}` : int;
}

/**
 * A score as the real server writes it: Go's
 * strconv.FormatFloat(float64(float32(x)), 'f', -1, 32), i.e. the shortest
 * decimal that reads back as the same float32, never in exponent form.
 */
export function formatFloat32(x: number): string {
  const f = Math.fround(x);
  if (Number.isNaN(f)) return 'NaN';
  if (f === Infinity) return '+Inf';
  if (f === -Infinity) return '-Inf';
  if (f === 0) return Object.is(f, -0) ? '-0' : '0';
  const sign = f < 0 ? '-' : '';
  const abs = Math.abs(f);
  const exponent = Math.floor(Math.log10(abs));
  for (let precision = 1; precision <= 9; precision++) {
    // Candidates: the precision-digit decimals just below and just above the value.
    const scale = precision - 1 - exponent;
    const scaled = scale >= 0 ? abs * 10 ** scale : abs / 10 ** -scale;
    let best: string | undefined;
    let bestError = Infinity;
    for (const mantissa of new Set([Math.floor(scaled), Math.ceil(scaled)])) {
      if (mantissa === 0) continue;
      const text = plainDecimal(String(mantissa), scale);
      const value = Number(text);
      if (Math.fround(value) !== abs) continue;
      const error = Math.abs(value - abs);
      if (error < bestError) [best, bestError] = [text, error];
    }
    if (best !== undefined) return sign + best;
  }
  return sign + plainDecimal(String(abs), 0); // not reached: 9 digits always round-trip
}
