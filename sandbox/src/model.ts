// In-memory data model of the sandbox: the schema and the stored objects.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

/** A property as stored, after defaults were filled in. */
export interface PropertyDef {
  name: string;
  dataType: string[];
  description?: string;
  indexFilterable: boolean;
  indexRangeFilters: boolean;
  indexSearchable: boolean;
  tokenization?: string;
  moduleConfig?: JsonObject;
  nestedProperties?: PropertyDef[];
}

/** One named vector of a collection: its vectorizer module (with settings) and its index. */
export interface NamedVector {
  vectorizer: { [module: string]: JsonObject };
  vectorIndexType: string;
  vectorIndexConfig: JsonObject & { distance: string };
}

/** A collection ("class") as stored, after defaults were filled in. */
export interface ClassDef {
  class: string;
  /**
   * Named vectors. A class that has them shows no class-level vectorizer and index settings; the
   * class-level members below then stay at "none" and the defaults, unused.
   */
  vectorConfig?: { [name: string]: NamedVector };
  description?: string;
  vectorizer: string;
  vectorIndexType: string;
  moduleConfig?: JsonObject;
  properties: PropertyDef[] | null;
  /** Members kept as JSON: invertedIndexConfig, vectorIndexConfig, shardingConfig, ... */
  invertedIndexConfig: JsonObject & {
    bm25: { b: number; k1: number };
    stopwords: { preset: string; additions: string[] | null; removals: string[] | null };
  };
  vectorIndexConfig: JsonObject & { distance: string };
  multiTenancyConfig: JsonObject;
  replicationConfig: JsonObject;
  shardingConfig: JsonObject;
  /** Set only on the view of one named vector (vectorAsClass): searches read this vector of each object. */
  targetVector?: string;
}

export interface StoredObject {
  class: string;
  id: string;
  properties: JsonObject;
  vector?: number[];
  /** The vectors of a class with named vectors, by name. */
  vectors?: { [name: string]: number[] };
  /** The tenant holding the object, in a multi-tenant class. */
  tenant?: string;
  creationTimeUnix: number;
  lastUpdateTimeUnix: number;
}

/** Tenant activity as the server reports it (it still answers with the old names). */
export type TenantStatus = 'HOT' | 'COLD';

/**
 * The whole database. Class names are unique ignoring letter case. The objects of a multi-tenant class
 * are kept per tenant; `withTenant` gives a view whose object lookups read one tenant's objects.
 */
export class Database {
  readonly classes = new Map<string, ClassDef>();
  readonly objects = new Map<string, Map<string, StoredObject>>();
  /** The tenants of each multi-tenant class, in creation order. */
  readonly tenants = new Map<string, Map<string, TenantStatus>>();
  /** The tenant the object lookups of this view read (see withTenant). */
  readonly tenant: string | undefined = undefined;

  /** A view of this database whose objectsOf and sortedObjects read the objects of one tenant. */
  withTenant(tenant: string | undefined): Database {
    if (tenant === this.tenant) return this;
    return Object.assign(Object.create(this) as Database, { tenant });
  }

  private objectKey(className: string): string {
    return this.tenant === undefined ? className : `${className}\u0000${this.tenant}`;
  }

  /** Exact-name lookup (names are normalised by the caller). */
  getClass(name: string): ClassDef | undefined {
    return this.classes.get(name);
  }

  /** Lookup ignoring letter case, as the object listing does. */
  findClassIgnoringCase(name: string): ClassDef | undefined {
    const lower = name.toLowerCase();
    for (const cls of this.classes.values()) if (cls.class.toLowerCase() === lower) return cls;
    return undefined;
  }

  addClass(cls: ClassDef): void {
    this.classes.set(cls.class, cls);
    this.objects.set(cls.class, new Map());
  }

  deleteClass(name: string): void {
    this.classes.delete(name);
    this.tenants.delete(name);
    for (const key of [...this.objects.keys()]) if (key === name || key.startsWith(`${name}\u0000`)) this.objects.delete(key);
  }

  objectsOf(className: string): Map<string, StoredObject> {
    const key = this.objectKey(className);
    let map = this.objects.get(key);
    if (!map) {
      map = new Map();
      this.objects.set(key, map);
    }
    return map;
  }

  deleteTenant(className: string, tenant: string): void {
    this.tenants.get(className)?.delete(tenant);
    this.objects.delete(`${className}\u0000${tenant}`);
  }

  tenantsOf(className: string): Map<string, TenantStatus> {
    let map = this.tenants.get(className);
    if (!map) this.tenants.set(className, (map = new Map()));
    return map;
  }

  /** Objects of a class in the server's natural order: ascending by id. */
  sortedObjects(className: string): StoredObject[] {
    return [...this.objectsOf(className).values()].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }

  clear(): void {
    this.classes.clear();
    this.objects.clear();
    this.tenants.clear();
  }
}

/** The primitive data types the server knows (lists end in "[]"). */
export const PRIMITIVE_TYPES = [
  'text', 'text[]', 'int', 'int[]', 'number', 'number[]', 'boolean', 'boolean[]',
  'date', 'date[]', 'uuid', 'uuid[]', 'object', 'object[]', 'geoCoordinates', 'phoneNumber', 'blob',
] as const;

export function isTextType(dataType: string[] | undefined): boolean {
  const t = dataType?.[0];
  return t === 'text' || t === 'text[]';
}

/** A reference property's data type names the classes it points to (class names begin with a capital). */
export function isReferenceType(dataType: string[] | undefined): boolean {
  return /^[A-Z]/.test(dataType?.[0] ?? '');
}

/** A vectorizer name that produces vectors from text (text2vec-*). */
export function hasTextVectorizer(cls: ClassDef): boolean {
  return cls.vectorizer.startsWith('text2vec-');
}

export function isMultiTenant(cls: ClassDef): boolean {
  return cls.multiTenancyConfig.enabled === true;
}

/** The module of a named vector ("none" when it has no vectorizer). */
export function vectorModule(vector: NamedVector): string {
  return Object.keys(vector.vectorizer)[0] ?? 'none';
}

/**
 * A named vector seen as a class of its own: its module as the vectorizer, its module settings as the
 * class settings and its index settings. The embedder and the searches work on this form.
 */
export function vectorAsClass(cls: ClassDef, name: string): ClassDef {
  const vector = cls.vectorConfig![name]!;
  const module = vectorModule(vector);
  const settings = vector.vectorizer[module] ?? {};
  return {
    ...cls,
    vectorizer: module,
    moduleConfig: { [module]: settings },
    vectorIndexType: vector.vectorIndexType,
    vectorIndexConfig: vector.vectorIndexConfig,
    targetVector: name,
  };
}

/** The vector of an object a search compares: the class's own, or the target named vector's. */
export function searchedVector(cls: ClassDef, object: StoredObject): number[] | undefined {
  return cls.targetVector === undefined ? object.vector : object.vectors?.[cls.targetVector];
}
