// Collection definitions: validation, normalisation and the defaults the real server fills in.

import { sortKeysDeep } from './gojson.js';
import { multiTenancyProblem } from './tenants.js';
import type { ClassDef, Database, Json, JsonObject, NamedVector, PropertyDef } from './model.js';
import { PRIMITIVE_TYPES } from './model.js';

/** Vectorizer modules the sandbox pretends to have enabled, with their default settings. */
export const MODULE_DEFAULTS: Record<string, { cls: JsonObject; prop: JsonObject }> = {
  'text2vec-openai': {
    cls: { baseURL: 'https://api.openai.com', model: 'text-embedding-3-small', vectorizeClassName: true },
    prop: { skip: false, vectorizePropertyName: false },
  },
  'text2vec-transformers': {
    cls: { poolingStrategy: 'masked_mean', vectorizeClassName: true },
    prop: { skip: false, vectorizePropertyName: false },
  },
};

const TEXT_TOKENIZATIONS = ['word', 'whitespace', 'lowercase', 'field', 'trigram'];
const RESERVED_PROPERTY_NAMES = ['_additional', '_id', 'id'];
const CLASS_NAME = /^[A-Z][_0-9A-Za-z]{0,254}$/;
const PROPERTY_NAME = /^[_A-Za-z][_0-9A-Za-z]{0,230}$/;

export class SchemaError extends Error {}

export function upperFirst(name: string): string {
  return name.charAt(0).toUpperCase() + name.slice(1);
}

export function lowerFirst(name: string): string {
  return name.charAt(0).toLowerCase() + name.slice(1);
}

/** HNSW settings in the order the server declares them (the order a create reply shows). */
function defaultVectorIndexConfig(): JsonObject {
  return {
    skip: false,
    cleanupIntervalSeconds: 300,
    maxConnections: 32,
    efConstruction: 128,
    ef: -1,
    dynamicEfMin: 100,
    dynamicEfMax: 500,
    dynamicEfFactor: 8,
    vectorCacheMaxObjects: 1000000000000,
    flatSearchCutoff: 40000,
    distance: 'cosine',
    pq: {
      enabled: false, bitCompression: false, segments: 0, centroids: 256, trainingLimit: 100000,
      encoder: { type: 'kmeans', distribution: 'log-normal' },
    },
    bq: { enabled: false },
    sq: { enabled: false, trainingLimit: 100000, rescoreLimit: 20 },
    rq: { enabled: false, bits: 8, rescoreLimit: 20, centering: false, trainingLimit: 10000 },
    filterStrategy: 'acorn',
    multivector: { enabled: false, muvera: { enabled: false, ksim: 4, dprojections: 16, repetitions: 10 }, aggregation: 'maxSim' },
    skipDefaultQuantization: false,
    trackDefaultQuantization: false,
  };
}

/** Flat-index settings in declaration order. */
function defaultFlatIndexConfig(): JsonObject {
  const quantizer = (): JsonObject => ({ enabled: false, rescoreLimit: -1, cache: false });
  return {
    distance: 'cosine',
    vectorCacheMaxObjects: 1000000000000,
    pq: quantizer(),
    bq: quantizer(),
    sq: quantizer(),
    rq: { ...quantizer(), bits: 8 },
    skipDefaultQuantization: false,
    trackDefaultQuantization: false,
  };
}

/** Sharding of a single-node server, in declaration order. */
function defaultShardingConfig(): JsonObject {
  return {
    virtualPerPhysical: 128, desiredCount: 1, actualCount: 1, desiredVirtualCount: 128, actualVirtualCount: 128,
    key: '_id', strategy: 'hash', function: 'murmur3',
  };
}

/** A multi-tenant class has no sharding of its own: every number 0, every string empty. */
function emptyShardingConfig(): JsonObject {
  return Object.fromEntries(Object.entries(defaultShardingConfig()).map(([k, v]) => [k, typeof v === 'number' ? 0 : '']));
}

function isObject(v: unknown): v is JsonObject {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** Overlays the known members of `given` onto `defaults` (unknown members are dropped, as a typed decode does). */
function overlay(defaults: JsonObject, given: unknown): JsonObject {
  if (!isObject(given)) return defaults;
  const out: JsonObject = {};
  for (const [key, def] of Object.entries(defaults)) {
    const g = given[key];
    if (g === undefined || g === null) out[key] = def;
    else if (isObject(def)) out[key] = overlay(def, g);
    else out[key] = g;
  }
  return out;
}

function invertedIndexConfig(given: unknown): ClassDef['invertedIndexConfig'] {
  const g = isObject(given) ? given : {};
  const bm25 = isObject(g.bm25) ? g.bm25 : {};
  const stop = isObject(g.stopwords) ? g.stopwords : {};
  const cfg: JsonObject = {
    bm25: { b: typeof bm25.b === 'number' ? bm25.b : 0.75, k1: typeof bm25.k1 === 'number' ? bm25.k1 : 1.2 },
    cleanupIntervalSeconds: typeof g.cleanupIntervalSeconds === 'number' ? g.cleanupIntervalSeconds : 60,
    stopwords: {
      additions: Array.isArray(stop.additions) ? stop.additions : null,
      preset: typeof stop.preset === 'string' && stop.preset !== '' ? stop.preset : 'en',
      removals: Array.isArray(stop.removals) ? stop.removals : null,
    },
    usingBlockMaxWAND: true,
  };
  for (const flag of ['indexNullState', 'indexPropertyLength', 'indexTimestamps']) if (g[flag] === true) cfg[flag] = true;
  return cfg as ClassDef['invertedIndexConfig'];
}

/** Validates and completes a property (or nested property) definition. */
function normaliseProperty(raw: unknown, db: Database, className: string, modules: string[], nested: boolean): PropertyDef {
  const p = isObject(raw) ? raw : {};
  const name = lowerFirst(typeof p.name === 'string' ? p.name : '');
  if (!PROPERTY_NAME.test(name)) {
    throw new SchemaError(
      `'${name}' is not a valid property name. Property names in Weaviate are restricted to valid GraphQL names, which must be “/[_A-Za-z][_0-9A-Za-z]{0,230}/”`,
    );
  }
  if (RESERVED_PROPERTY_NAMES.includes(name)) throw new SchemaError(`'${name}' is a reserved property name`);

  const given = Array.isArray(p.dataType) ? p.dataType.map(String) : [];
  if (given.length === 0) throw new SchemaError(`property '${name}': invalid dataType: []: dataType must have at least one element`);
  const legacyString = given[0] === 'string' || given[0] === 'string[]';
  const dataType = given.map((t) => (t === 'string' ? 'text' : t === 'string[]' ? 'text[]' : t));
  const first = dataType[0]!;
  const isPrimitive = (PRIMITIVE_TYPES as readonly string[]).includes(first);
  if (!isPrimitive) {
    if (/^[A-Z]/.test(first)) {
      for (const target of dataType) {
        if (target !== className && !db.getClass(target)) throw new SchemaError('bad request: reference property to nonexistent class');
      }
    } else {
      throw new SchemaError(`property '${name}': invalid dataType: [${dataType.join(' ')}]: unknown primitive data type '${first}'`);
    }
  }
  const isText = first === 'text' || first === 'text[]';
  const isRangeable = ['int', 'number', 'date'].includes(first);

  if (p.indexSearchable === true && !isText) {
    throw new SchemaError('`indexSearchable` is allowed only for text/text[] data types. For other data types set false or leave empty');
  }
  if (p.indexRangeFilters === true && !isRangeable) {
    throw new SchemaError('`indexRangeFilters` is allowed only for number/int/date data types. For other data types set false or leave empty');
  }
  let tokenization: string | undefined;
  if (typeof p.tokenization === 'string' && p.tokenization !== '') {
    if (!isText) throw new SchemaError(`tokenization is not allowed for data type '${first}'`);
    if (!TEXT_TOKENIZATIONS.includes(p.tokenization)) {
      throw new SchemaError(`tokenization '${p.tokenization}' is not allowed for data type '${first}'`);
    }
    tokenization = p.tokenization;
  } else if (isText) {
    tokenization = legacyString ? 'whitespace' : 'word';
  }

  // The deprecated indexInverted flag stands in for the two newer ones when they are not given.
  const inverted = typeof p.indexInverted === 'boolean' ? p.indexInverted : undefined;
  const prop: PropertyDef = {
    name,
    dataType,
    indexFilterable: typeof p.indexFilterable === 'boolean' ? p.indexFilterable : (inverted ?? true),
    indexRangeFilters: p.indexRangeFilters === true,
    indexSearchable: typeof p.indexSearchable === 'boolean' ? p.indexSearchable : isText && (inverted ?? true),
  };
  if (typeof p.description === 'string' && p.description !== '') prop.description = p.description;
  if (tokenization) prop.tokenization = tokenization;

  if (first === 'object' || first === 'object[]') {
    const nestedRaw = Array.isArray(p.nestedProperties) ? p.nestedProperties : [];
    if (nestedRaw.length === 0) {
      throw new SchemaError(`property '${name}': At least one nested property is required for data type object/object[]`);
    }
    prop.nestedProperties = normaliseProperties(nestedRaw, db, className, modules, true);
  }
  const known = nested ? [] : modules.filter((m) => MODULE_DEFAULTS[m]);
  if (known.length > 0) {
    const given = isObject(p.moduleConfig) ? p.moduleConfig : {};
    prop.moduleConfig = { ...given };
    for (const m of known) prop.moduleConfig[m] = { ...MODULE_DEFAULTS[m]!.prop, ...(isObject(given[m]) ? given[m] : {}) };
  } else if (isObject(p.moduleConfig)) {
    prop.moduleConfig = p.moduleConfig;
  }
  return prop;
}

function normaliseProperties(raw: unknown[], db: Database, className: string, modules: string[], nested: boolean): PropertyDef[] {
  const props = raw.map((r) => normaliseProperty(r, db, className, modules, nested));
  const seen = new Set<string>();
  for (const p of props) {
    const key = p.name.toLowerCase();
    if (seen.has(key)) {
      throw new SchemaError(`class "${className}": conflict for property "${p.name}": already in use or provided multiple times`);
    }
    seen.add(key);
  }
  return props;
}

/** The vectorizer modules a class uses: its own, or those of its named vectors. */
function classModules(cls: Pick<ClassDef, 'vectorizer' | 'vectorConfig'>): string[] {
  if (!cls.vectorConfig) return [cls.vectorizer];
  return [...new Set(Object.values(cls.vectorConfig).flatMap((v) => Object.keys(v.vectorizer)))];
}

function checkModule(module: string, options: ClassOptions): void {
  if (module !== 'none' && !options.modules.includes(module)) throw new SchemaError(`vectorizer: no module with name "${module}" present`);
}

function checkIndexType(type: string): void {
  if (type === 'dynamic') throw new SchemaError('the dynamic index can only be created when async indexing is enabled');
  if (type !== 'hnsw' && type !== 'flat') throw new SchemaError(`unrecognized or unsupported vectorIndexType "${type}"`);
}

/** Named vectors with their defaults: each takes one module (with its default settings) and an index. */
function normaliseVectorConfig(raw: JsonObject, options: ClassOptions): { [name: string]: NamedVector } {
  const out: { [name: string]: NamedVector } = {};
  for (const [name, given] of Object.entries(raw)) {
    const g = isObject(given) ? given : {};
    const vectorizer = isObject(g.vectorizer) ? g.vectorizer : {};
    const module = Object.keys(vectorizer)[0] ?? 'none';
    checkModule(module, options);
    const settings = isObject(vectorizer[module]) ? vectorizer[module] : {};
    const indexType = typeof g.vectorIndexType === 'string' && g.vectorIndexType !== '' ? g.vectorIndexType : 'hnsw';
    checkIndexType(indexType);
    const defaults = indexType === 'flat' ? defaultFlatIndexConfig() : defaultVectorIndexConfig();
    out[name] = {
      vectorIndexConfig: overlay(defaults, g.vectorIndexConfig) as NamedVector['vectorIndexConfig'],
      vectorIndexType: indexType,
      vectorizer: { [module]: { ...MODULE_DEFAULTS[module]?.cls, ...settings } },
    };
  }
  return out;
}

export interface ClassOptions {
  /** Modules the server has enabled; others are refused as the real server refuses them. */
  modules: string[];
}

/** Validates a create request and returns the stored definition with every default filled in. */
export function normaliseClass(raw: unknown, db: Database, options: ClassOptions): ClassDef {
  const c = isObject(raw) ? raw : {};
  const name = upperFirst(typeof c.class === 'string' ? c.class : '');
  if (!CLASS_NAME.test(name)) {
    if (name.length > 255) throw new SchemaError(`'${name}' is not a valid class name. Name should not be longer than 255 characters`);
    throw new SchemaError(`'${name}' is not a valid class name`);
  }
  if (db.getClass(name)) throw new SchemaError(`class name ${name} already exists`);
  const similar = db.findClassIgnoringCase(name);
  if (similar) throw new SchemaError(`class already exists: found similar class "${similar.class}"`);

  const vectorizer = typeof c.vectorizer === 'string' && c.vectorizer !== '' ? c.vectorizer : 'none';
  checkModule(vectorizer, options);
  const vectorIndexType = typeof c.vectorIndexType === 'string' && c.vectorIndexType !== '' ? c.vectorIndexType : 'hnsw';
  checkIndexType(vectorIndexType);
  const vectorConfig = isObject(c.vectorConfig) && Object.keys(c.vectorConfig).length > 0 ? normaliseVectorConfig(c.vectorConfig, options) : undefined;
  const modules = classModules({ vectorizer, vectorConfig });

  const properties = Array.isArray(c.properties) ? normaliseProperties(c.properties, db, name, modules, false) : null;
  const replication = isObject(c.replicationConfig) ? c.replicationConfig : {};
  const multiTenancy = isObject(c.multiTenancyConfig) ? c.multiTenancyConfig : {};
  const cls: ClassDef = {
    class: name,
    vectorizer,
    vectorIndexType,
    properties,
    invertedIndexConfig: invertedIndexConfig(c.invertedIndexConfig),
    vectorIndexConfig: overlay(defaultVectorIndexConfig(), c.vectorIndexConfig) as ClassDef['vectorIndexConfig'],
    multiTenancyConfig: {
      autoTenantActivation: multiTenancy.autoTenantActivation === true,
      autoTenantCreation: multiTenancy.autoTenantCreation === true,
      enabled: multiTenancy.enabled === true,
    },
    replicationConfig: {
      deletionStrategy: typeof replication.deletionStrategy === 'string' ? replication.deletionStrategy : 'TimeBasedResolution',
      factor: typeof replication.factor === 'number' && replication.factor > 0 ? replication.factor : 1,
      asyncEnabled: replication.asyncEnabled === true,
    },
    shardingConfig: multiTenancy.enabled === true ? emptyShardingConfig() : defaultShardingConfig(),
  };
  const tenancyProblem = multiTenancyProblem(cls.multiTenancyConfig as { enabled: boolean; autoTenantCreation: boolean; autoTenantActivation: boolean });
  if (tenancyProblem) throw new SchemaError(tenancyProblem);
  if (vectorConfig) cls.vectorConfig = vectorConfig;
  if (typeof c.description === 'string' && c.description !== '') cls.description = c.description;
  const moduleConfig = isObject(c.moduleConfig) ? { ...c.moduleConfig } : undefined;
  if (MODULE_DEFAULTS[vectorizer]) {
    const mine = moduleConfig?.[vectorizer];
    cls.moduleConfig = { ...moduleConfig, [vectorizer]: { ...MODULE_DEFAULTS[vectorizer].cls, ...(isObject(mine) ? mine : {}) } };
  } else if (moduleConfig) {
    cls.moduleConfig = moduleConfig;
  }
  return cls;
}

/** Adds a property found by auto-schema; it gets the same defaults as a declared one. */
export function autoSchemaProperty(db: Database, cls: ClassDef, name: string, dataType: string[], nested?: PropertyDef[]): PropertyDef {
  const raw: JsonObject = { name, dataType, description: autoSchemaDescription() };
  if (nested) raw.nestedProperties = nested as unknown as Json;
  return normaliseProperty(raw, db, cls.class, classModules(cls), false);
}

/** Go's ANSIC time layout, as the auto-schema descriptions carry it ("Mon Jan  2 15:04:05 2006"). */
export function autoSchemaDescription(now = new Date()): string {
  const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const pad = (n: number) => String(n).padStart(2, '0');
  const stamp = `${days[now.getUTCDay()]} ${months[now.getUTCMonth()]} ${String(now.getUTCDate()).padStart(2, ' ')} ` +
    `${pad(now.getUTCHours())}:${pad(now.getUTCMinutes())}:${pad(now.getUTCSeconds())} ${now.getUTCFullYear()}`;
  return `This property was generated by Weaviate's auto-schema feature on ${stamp}`;
}

/**
 * A definition as GET /v1/schema shows it: every member in byte order (the server round-trips it
 * through a map), except the replication settings, which come last and in declaration order.
 */
export function classForRead(cls: ClassDef): JsonObject {
  const out = sortKeysDeep(cls) as unknown as JsonObject;
  if (cls.vectorConfig) {
    delete out.vectorizer;
    delete out.vectorIndexType;
    delete out.vectorIndexConfig;
  }
  delete out.replicationConfig;
  out.replicationConfig = cls.replicationConfig;
  return out;
}

/** A definition as the create reply shows it: sorted, except the typed index and sharding settings. */
export function classForCreateReply(cls: ClassDef): JsonObject {
  const out = classForRead(cls);
  if (cls.vectorConfig) {
    const vectors = out.vectorConfig as { [name: string]: JsonObject };
    for (const [name, vector] of Object.entries(cls.vectorConfig)) vectors[name]!.vectorIndexConfig = vector.vectorIndexConfig;
  } else {
    out.vectorIndexConfig = cls.vectorIndexConfig;
  }
  out.shardingConfig = cls.shardingConfig;
  return out;
}
