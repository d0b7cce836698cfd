// The `where` filter and the `sort` argument of Get queries, with the real server's semantics: text is
// matched by its tokens (as its inverted index holds them), an array property matches when any of its
// elements does, NotEqual also finds objects without a value, and sorting puts missing values first
// (ascending) or last (descending), text without regard to case, ties in id order.

import type { ClassDef, Json, PropertyDef, StoredObject } from './model.js';
import { stopwordsFor, tokenize } from './text.js';

type Args = Record<string, unknown>;
export type ObjectTest = (object: StoredObject) => boolean;

const isRecord = (v: unknown): v is Args => typeof v === 'object' && v !== null && !Array.isArray(v);

const VALUE_FIELDS = ['valueInt', 'valueNumber', 'valueBoolean', 'valueString', 'valueText', 'valueDate'] as const;
type ValueField = (typeof VALUE_FIELDS)[number];

/** The value field each data type takes (lists take the field of their element). */
const FIELD_OF_TYPE: Record<string, ValueField> = {
  text: 'valueText',
  uuid: 'valueText',
  int: 'valueInt',
  number: 'valueNumber',
  boolean: 'valueBoolean',
  date: 'valueDate',
};

const WHERE_REFUSED = "invalid 'where' filter: ";
const whereError = (message: string) => new Error(WHERE_REFUSED + message);

/** A failure inside the shard's search; whereTest words it with the path the real server reports it on. */
class ShardError extends Error {}

/** Where a filter runs: a listing, a search of one kind, or an Aggregate. */
export type FilterScope = 'list' | 'bm25' | 'hybrid' | 'vector' | 'aggregate';

/** A search of one kind (a listing is one), as the real server's failure paths tell them apart. */
export type SearchScope = Exclude<FilterScope, 'aggregate'>;

/** How the real server's explorer names each kind of search before it reaches the index. */
const EXPLORER_PATHS: Record<SearchScope, string> = {
  list: 'explorer: list class: search: ',
  bm25: 'explorer: get class: vector search: ',
  hybrid: '',
  vector: 'explorer: get class: concurrentTargetVectorSearch: explorer: get class: vector search: ',
};

/** The path the real server names before a failure of a search of this kind, outside the index. */
export function explorerPath(scope: SearchScope): string {
  return EXPLORER_PATHS[scope];
}

/** The path the real server names before a failure of a search of this kind in the class's index. */
export function indexPath(className: string, scope: SearchScope): string {
  return `${EXPLORER_PATHS[scope]}${scope === 'vector' ? 'object vector search' : 'object search'} at index ${className.toLowerCase()}: `;
}

/** The path the real server names before a failure in the shard (named after its tenant, if any). */
function shardPath(cls: ClassDef, scope: FilterScope, tenant: string | undefined): string {
  const shard = tenant || 'sandbox';
  if (scope === 'aggregate') return `shard ${shard}: retrieve doc IDs from searcher: `;
  const name = `${cls.class.toLowerCase()}_${shard}`;
  if (scope === 'vector') return `${indexPath(cls.class, scope)}shard ${name}: build inverted filter allow list: `;
  return `${indexPath(cls.class, scope)}local shard object search ${name}: `;
}

const ONLY_STOPWORDS = 'invalid search term, only stopwords provided. Stopwords can be configured in class.invertedIndexConfig.stopwords';

function findProperty(cls: ClassDef, name: string): PropertyDef {
  const prop = (cls.properties ?? []).find((p) => p.name === name);
  if (!prop) {
    throw whereError(`no such prop with name '${name}' found in class '${cls.class}' in the schema. Check your schema files for which properties in this class are available`);
  }
  return prop;
}

/** Go's time.Parse failure for the RFC 3339 layout: the first layout element the rest of the text does not fit. */
function rfc3339Failure(text: string): string {
  const elements: [string, RegExp][] = [
    ['2006', /^\d{4}/], ['-', /^-/], ['01', /^\d{2}/], ['-', /^-/], ['02', /^\d{2}/], ['T', /^T/],
    ['15', /^\d{1,2}/], [':', /^:/], ['04', /^\d{2}/], [':', /^:/], ['05', /^\d{2}(\.\d+)?/], ['Z07:00', /^(Z|[+-]\d{2}:\d{2})/],
  ];
  let rest = text;
  for (const [element, pattern] of elements) {
    const match = pattern.exec(rest);
    if (!match) return `parsing time ${JSON.stringify(text)} as "2006-01-02T15:04:05Z07:00": cannot parse ${JSON.stringify(rest)} as ${JSON.stringify(element)}`;
    rest = rest.slice(match[0].length);
  }
  return `parsing time ${JSON.stringify(text)}: extra text: ${JSON.stringify(rest)}`;
}

/** A date value as milliseconds; only RFC 3339 with a time and a zone is a date. */
function dateMillis(cls: ClassDef, text: string): number {
  const rfc3339 = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;
  const ms = rfc3339.test(text) ? Date.parse(text) : NaN;
  if (Number.isNaN(ms)) {
    throw new ShardError(`trying parse time as RFC3339 string: ${rfc3339Failure(text)}`);
  }
  return ms;
}

const compare = (a: number | string | boolean, b: number | string | boolean): number => (a < b ? -1 : a > b ? 1 : 0);

/** `*` any characters, `?` one character; everything else literal. */
function likePattern(pattern: string): RegExp {
  const body = [...pattern].map((c) => (c === '*' ? '.*' : c === '?' ? '.' : c.replace(/[.+^${}()|[\]\\]/g, '\\$&'))).join('');
  return new RegExp(`^${body}$`, 's');
}

function elements(value: Json | undefined): Json[] {
  if (value === undefined || value === null) return [];
  return Array.isArray(value) ? value : [value];
}

/** The test of one property condition. */
function conditionTest(cls: ClassDef, where: Args): ObjectTest {
  const path = Array.isArray(where.path) ? where.path : [];
  const name = typeof path[0] === 'string' ? path[0] : '';
  const prop = findProperty(cls, name);
  const operator = String(where.operator);
  const dataType = prop.dataType[0] ?? '';
  const baseType = dataType.replace(/\[\]$/, '');
  const given = VALUE_FIELDS.filter((f) => where[f] !== undefined && where[f] !== null);
  const field = given[0];
  const raw = field ? where[field] : undefined;

  if (!prop.indexFilterable) {
    throw new Error(`Filtering by property '${name}' requires inverted index. Is \`indexFilterable\` option of property '${name}' enabled? Set it to \`true\` or leave empty`);
  }
  const values = (object: StoredObject) => elements(object.properties[prop.name]);

  if (operator === 'IsNull') {
    if (cls.invertedIndexConfig.indexNullState !== true) {
      throw new ShardError('resolve doc ids for prop/value pair: Nullstate must be indexed to be filterable! Add `indexNullState: true` to the invertedIndexConfig');
    }
    const wanted = raw === true;
    return (object) => (values(object).length === 0) === wanted;
  }

  const expected = FIELD_OF_TYPE[baseType];
  if (field && expected && field !== expected && !(field === 'valueString' && baseType === 'text')) {
    throw whereError(`data type filter cannot use ${JSON.stringify(field)} on type ${JSON.stringify(baseType)}, use ${JSON.stringify(expected)} instead`);
  }
  if (operator === 'Like' && baseType === 'uuid') throw whereError('operator "Like" cannot be used on uuid/uuid[] props');

  const isText = baseType === 'text';
  const tokenization = prop.tokenization ?? 'word';
  const caseless = tokenization === 'word' || tokenization === 'lowercase';
  // What the index holds for one element, and what it compares: tokens for text, numbers for dates.
  const keysOf = (value: Json): (string | number | boolean)[] => {
    if (isText && typeof value === 'string') return tokenize(value, tokenization);
    if (baseType === 'date' && typeof value === 'string') return [Date.parse(value)];
    if (baseType === 'uuid' && typeof value === 'string') return [value.toLowerCase()];
    return typeof value === 'object' || value === null ? [] : [value];
  };
  // A query value of a word-tokenized property loses its stopwords; one left without terms is refused.
  const stopwords = isText && tokenization === 'word' ? stopwordsFor(cls) : new Set<string>();
  const queryKeys = (value: unknown): (string | number | boolean)[] => {
    if (isText && typeof value === 'string') {
      const terms = tokenize(value, tokenization).filter((t) => !stopwords.has(t));
      if (terms.length === 0) throw new ShardError(ONLY_STOPWORDS);
      return terms;
    }
    if (baseType === 'date' && typeof value === 'string') return [dateMillis(cls, value)];
    if (baseType === 'uuid' && typeof value === 'string') {
      if (!/^[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}$/i.test(value)) {
        throw new ShardError(`parse uuid filter value: invalid UUID length: ${value.length}`);
      }
      return [value.toLowerCase()];
    }
    return typeof value === 'number' || typeof value === 'boolean' || typeof value === 'string' ? [value] : [];
  };
  const objectKeys = (object: StoredObject) => new Set(values(object).flatMap(keysOf));

  if (operator === 'ContainsAny' || operator === 'ContainsAll' || operator === 'ContainsNone') {
    if (!Array.isArray(raw)) {
      const kind = typeof raw === 'number' ? (Number.isInteger(raw) ? 'int64' : 'float64') : typeof raw === 'boolean' ? 'bool' : 'string';
      throw new ShardError(`extract contains values: value type should be []${kind} but is ${kind}`);
    }
    // Each value is a condition of its own: ContainsAny passes over the ones of stopwords only (unless all are).
    const wanted = raw.flatMap((value, i) => {
      try {
        return [queryKeys(value)];
      } catch (e) {
        if (!(e instanceof ShardError) || e.message !== ONLY_STOPWORDS) throw e;
        if (operator === 'ContainsAny') return [];
        throw new ShardError(`extract contains values: nested query: nested clause at pos ${i}: ${e.message}`);
      }
    });
    if (wanted.length === 0 && raw.length > 0) throw new ShardError(`extract contains values: ${ONLY_STOPWORDS}`);
    return (object) => {
      const keys = objectKeys(object);
      const hits = wanted.map((tokens) => tokens.length > 0 && tokens.every((t) => keys.has(t)));
      if (operator === 'ContainsAll') return hits.every(Boolean);
      return operator === 'ContainsAny' ? hits.some(Boolean) : !hits.some(Boolean);
    };
  }

  if (operator === 'Like') {
    const text = typeof raw === 'string' ? raw : String(raw);
    const pattern = likePattern(caseless ? text.toLowerCase() : text);
    return (object) => [...objectKeys(object)].some((key) => pattern.test(String(key)));
  }

  const tokens = queryKeys(raw);
  if (operator === 'Equal' || operator === 'NotEqual') {
    const equal = (object: StoredObject) => {
      const keys = objectKeys(object);
      return tokens.length > 0 && tokens.every((t) => keys.has(t));
    };
    return operator === 'Equal' ? equal : (object) => !equal(object);
  }
  const accepts: Record<string, (order: number) => boolean> = {
    GreaterThan: (o) => o > 0,
    GreaterThanEqual: (o) => o >= 0,
    LessThan: (o) => o < 0,
    LessThanEqual: (o) => o <= 0,
  };
  const accept = accepts[operator];
  if (!accept) throw whereError(`operator ${JSON.stringify(operator)} is not supported here`);
  const bound = tokens[0];
  if (bound === undefined) return () => false;
  return (object) => [...objectKeys(object)].some((key) => typeof key === typeof bound && accept(compare(key, bound)));
}

/** The test a `where` argument describes; fails, worded as the real server, on a filter it refuses. */
export function whereTest(cls: ClassDef, where: unknown, scope: FilterScope = 'list', tenant?: string): ObjectTest {
  try {
    return filterTest(cls, where);
  } catch (e) {
    throw e instanceof ShardError ? new Error(shardPath(cls, scope, tenant) + e.message) : e;
  }
}

/** Fails on what the real server refuses in a filter before it looks at a shard (or a tenant). */
export function checkWhere(cls: ClassDef, where: unknown): void {
  try {
    filterTest(cls, where);
  } catch (e) {
    if (!(e instanceof ShardError)) throw e;
  }
}

/** An operand's failure names its place, in the words of the step that found it. */
function operandTest(cls: ClassDef, operand: unknown, position: number): ObjectTest {
  try {
    return filterTest(cls, operand);
  } catch (e) {
    if (e instanceof ShardError) throw new ShardError(`nested query: nested clause at pos ${position}: ${e.message}`);
    const refused = e instanceof Error && e.message.startsWith(WHERE_REFUSED);
    throw refused ? new Error(`${WHERE_REFUSED}child operand at position ${position}: ${e.message.slice(WHERE_REFUSED.length)}`) : e;
  }
}

function filterTest(cls: ClassDef, where: unknown): ObjectTest {
  if (!isRecord(where)) return () => true;
  const operator = String(where.operator);
  if (operator === 'And' || operator === 'Or') {
    const operands = Array.isArray(where.operands) ? where.operands : [];
    if (operands.length === 0) {
      throw new Error(`could not extract filters: invalid where filter: operator '${operator}', but no operands set - add at least one operand`);
    }
    const tests = operands.map((operand, i) => operandTest(cls, operand, i));
    return operator === 'And' ? (o) => tests.every((t) => t(o)) : (o) => tests.some((t) => t(o));
  }
  if (operator === 'Not') {
    const operands = Array.isArray(where.operands) ? where.operands : [];
    const inner = operands.length > 0 ? operandTest(cls, operands[0], 0) : () => false;
    return (o) => !inner(o);
  }
  return conditionTest(cls, where);
}

/** The sort key of one value: arrays compare element by element. */
function sortCompare(a: Json | undefined, b: Json | undefined): number {
  const missingA = a === undefined || a === null;
  const missingB = b === undefined || b === null;
  if (missingA || missingB) return missingA === missingB ? 0 : missingA ? -1 : 1;
  if (Array.isArray(a) && Array.isArray(b)) {
    for (let i = 0; i < Math.min(a.length, b.length); i++) {
      const order = sortCompare(a[i], b[i]);
      if (order !== 0) return order;
    }
    return a.length - b.length;
  }
  // Text sorts without regard to case, as the real server lower-cases both sides.
  if (typeof a === 'string' && typeof b === 'string') return Buffer.compare(Buffer.from(a.toLowerCase()), Buffer.from(b.toLowerCase()));
  if ((typeof a === 'number' || typeof a === 'boolean') && typeof a === typeof b) return compare(a, b as number | boolean);
  return 0;
}

/** What the sort paths that name no property sort by: the id (also as "_id") and the times. */
const INTERNAL_SORT_KEYS: Record<string, (object: StoredObject) => Json> = {
  id: (object) => object.id,
  _id: (object) => object.id,
  _creationTimeUnix: (object) => object.creationTimeUnix,
  _lastUpdateTimeUnix: (object) => object.lastUpdateTimeUnix,
};

/** Objects ordered by the `sort` argument: each entry a property and asc (default) or desc; ties by id. */
export function sortObjects(cls: ClassDef, sort: unknown, objects: StoredObject[]): StoredObject[] {
  const entries = (Array.isArray(sort) ? sort : [sort]).filter(isRecord);
  const keys = entries.map((entry, position) => {
    const path = Array.isArray(entry.path) ? entry.path : [];
    const name = typeof path[0] === 'string' ? path[0] : '';
    const sign = entry.order === 'desc' ? -1 : 1;
    // The object's own members sort like properties: its id as text, its times as numbers.
    const internal = INTERNAL_SORT_KEYS[name];
    if (internal) return { value: internal, sign };
    const prop = (cls.properties ?? []).find((p) => p.name === name);
    const refuse = (reason: string) => new Error(`invalid 'sort' parameter: sort parameter at position ${position}: ${reason}`);
    if (!prop) {
      throw refuse(`no such prop with name '${name}' found in class '${cls.class}' in the schema. Check your schema files for which properties in this class are available`);
    }
    if (prop.dataType[0] === 'uuid' || prop.dataType[0] === 'uuid[]') {
      throw refuse(
        `prop "${name}" is of type uuid/uuid[]: sorting by uuid is currently not supported - if you believe it should be, please open a feature request on github.com/weaviate/weaviate`,
      );
    }
    return { value: (o: StoredObject): Json | undefined => o.properties[name], sign };
  });
  const byId = (a: StoredObject, b: StoredObject) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  return [...objects].sort((a, b) => {
    for (const { value, sign } of keys) {
      const order = sortCompare(value(a), value(b));
      if (order !== 0) return sign * order;
    }
    return byId(a, b);
  });
}
