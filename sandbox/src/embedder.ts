// A deterministic local text embedder that stands in for every text2vec-* module:
// feature hashing of words and character trigrams, so texts sharing words end up
// closer to each other. Also decides, like the real server, when a vectorizer
// cannot run (missing API key, no vectorizer at all).

import { hasTextVectorizer, isTextType, vectorAsClass } from './model.js';
import type { ClassDef, Json, JsonObject } from './model.js';
import { tokenize } from './text.js';

export const EMBEDDING_DIMENSIONS = 128;

/** Request details a vectorizer may need (API keys come from headers or the environment). */
export interface VectorizeContext {
  /** Node's lower-cased request headers. */
  headers: Record<string, string | string[] | undefined>;
  openaiApiKey?: string;
}

export type VectorizeResult = { vector: number[] } | { vector?: undefined } | { error: string };

const WORD_WEIGHT = 1;
const TRIGRAM_WEIGHT = 0.5;

/** 32-bit FNV-1a over the UTF-16 code units of `text`. */
function fnv1a(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}

/** Embed a text: an L2-normalised vector of float32 values. */
export function embedText(text: string): number[] {
  const vector = new Array<number>(EMBEDDING_DIMENSIONS).fill(0);
  const add = (feature: string, weight: number) => {
    vector[fnv1a(feature) % EMBEDDING_DIMENSIONS]! += weight;
  };
  for (const word of tokenize(text, 'word')) {
    add(`w:${word}`, WORD_WEIGHT);
    const chars = [...word];
    for (let i = 0; i + 3 <= chars.length; i++) add(`t:${chars.slice(i, i + 3).join('')}`, TRIGRAM_WEIGHT);
  }
  const norm = Math.hypot(...vector);
  // A text without letters or digits still gets a valid unit vector.
  if (norm === 0) vector[0] = 1;
  return vector.map((x) => Math.fround(norm === 0 ? x : x / norm));
}

/** The real server's cosine distance: 1 - cosine similarity (1 when a vector is all zeros). */
export function cosineDistance(a: number[], b: number[]): number {
  let dot = 0;
  let na = 0;
  let nb = 0;
  for (let i = 0; i < a.length; i++) {
    dot += a[i]! * b[i]!;
    na += a[i]! * a[i]!;
    nb += b[i]! * b[i]!;
  }
  if (na === 0 || nb === 0) return 1;
  return 1 - dot / Math.sqrt(na * nb);
}

function moduleSettings(config: JsonObject | undefined, vectorizer: string): JsonObject {
  const settings = config?.[vectorizer];
  return settings && typeof settings === 'object' && !Array.isArray(settings) ? settings : {};
}

function header(ctx: VectorizeContext, name: string): string | undefined {
  const value = ctx.headers[name];
  return Array.isArray(value) ? value[0] : value;
}

/** Why the class's vectorizer cannot run for this request, if it cannot. */
function missingKey(cls: ClassDef, ctx: VectorizeContext): string | undefined {
  if (cls.vectorizer !== 'text2vec-openai') return undefined;
  if (header(ctx, 'x-openai-api-key') || ctx.openaiApiKey) return undefined;
  return 'no api key found neither in request header: X-Openai-Api-Key nor in environment variable under OPENAI_APIKEY';
}

function textValues(value: Json | undefined): string[] {
  if (typeof value === 'string') return [value];
  if (Array.isArray(value)) return value.filter((v): v is string => typeof v === 'string');
  return [];
}

/** The kind of a character for splitting camel case: lower, upper, digit or other. */
function charKind(ch: string): number {
  if (/\p{Ll}/u.test(ch)) return 1;
  if (/\p{Lu}/u.test(ch)) return 2;
  if (/\p{N}/u.test(ch)) return 3;
  return 4;
}

/**
 * Splits a name into words where the kind of character changes ("GardenPlants" ->
 * "Garden Plants", "HTMLPage2" -> "HTML Page 2"), as the text2vec modules split class
 * and property names before embedding them.
 */
export function separateCamelCase(name: string): string {
  const runs: { kind: number; chars: string[] }[] = [];
  for (const ch of name) {
    const kind = charKind(ch);
    if (runs.at(-1)?.kind === kind) runs.at(-1)!.chars.push(ch);
    else runs.push({ kind, chars: [ch] });
  }
  // An upper-case run followed by a lower-case one gives its last letter to the lower-case word.
  for (let i = 0; i + 1 < runs.length; i++) {
    if (runs[i]!.kind === 2 && runs[i + 1]!.kind === 1) runs[i + 1]!.chars.unshift(runs[i]!.chars.pop()!);
  }
  return runs.map((r) => r.chars.join('')).filter((w) => w !== '' && w !== ' ').join(' ');
}

/**
 * The vector the class's vectorizer gives an object: none for classes without a
 * text2vec module. The embedded text is the class name split into words, followed
 * by the values of the text properties in the byte order of their names, as the
 * text2vec modules build it with their default settings (vectorizeClassName true,
 * vectorizePropertyName false); the class name alone when nothing else is left.
 */
export function vectorizeObject(cls: ClassDef, properties: JsonObject, ctx: VectorizeContext): VectorizeResult {
  if (!hasTextVectorizer(cls)) return {};
  const error = missingKey(cls, ctx);
  if (error) return { error };
  const parts: string[] = [];
  if (moduleSettings(cls.moduleConfig, cls.vectorizer).vectorizeClassName !== false) parts.push(separateCamelCase(cls.class));
  const props = (cls.properties ?? []).filter((p) => isTextType(p.dataType)).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const prop of props) {
    const settings = moduleSettings(prop.moduleConfig, cls.vectorizer);
    if (settings.skip === true) continue;
    const values = textValues(properties[prop.name]);
    if (settings.vectorizePropertyName === true) parts.push(...values.map((v) => `${separateCamelCase(prop.name)} ${v}`));
    else parts.push(...values);
  }
  if (parts.length === 0) parts.push(separateCamelCase(cls.class));
  return { vector: embedText(parts.join(' ')) };
}

/**
 * The vector for a search text (or the mean of the vectors of several concepts,
 * as nearText combines them). Fails like the real server when the class has no
 * text vectorizer or the vectorizer lacks its key.
 */
export function vectorizeQuery(
  cls: ClassDef,
  text: string | string[],
  ctx: VectorizeContext,
): { vector: number[] } | { error: string } {
  const texts = Array.isArray(text) && text.length > 0 ? text : Array.isArray(text) ? [''] : [text];
  if (!hasTextVectorizer(cls)) {
    return { error: `VectorFromInput was called without vectorizer on class ${cls.class} for input ${texts.join(' ')}` };
  }
  const error = missingKey(cls, ctx);
  if (error) return { error };
  const vectors = texts.map(embedText);
  if (vectors.length === 1) return { vector: vectors[0]! };
  const mean = new Array<number>(EMBEDDING_DIMENSIONS).fill(0);
  for (const v of vectors) v.forEach((x, i) => (mean[i]! += x / vectors.length));
  return { vector: mean.map(Math.fround) };
}

/**
 * The named vectors of an object: the given ones, and for each vector with a text2vec module that was not
 * given, the vector its module makes.
 */
export function vectorizeNamed(
  cls: ClassDef,
  properties: JsonObject,
  given: JsonObject | undefined,
  ctx: VectorizeContext,
): { vectors: { [name: string]: number[] } } | { error: string } {
  const vectors: { [name: string]: number[] } = {};
  for (const name of Object.keys(cls.vectorConfig ?? {})) {
    const mine = given?.[name];
    if (Array.isArray(mine) && mine.length > 0) {
      vectors[name] = mine.map(Number);
      continue;
    }
    const view = vectorAsClass(cls, name);
    // A vector may list the properties it is made from.
    const only = view.moduleConfig?.[view.vectorizer] as JsonObject | undefined;
    if (Array.isArray(only?.properties)) view.properties = (cls.properties ?? []).filter((p) => (only.properties as Json[]).includes(p.name));
    const made = vectorizeObject(view, properties, ctx);
    if ('error' in made) return { error: made.error };
    if (made.vector) vectors[name] = made.vector;
  }
  return { vectors };
}
