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

/** A collection ("class") as stored, after defaults were filled in. */
export interface ClassDef {
  class: string;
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
}

export interface StoredObject {
  class: string;
  id: string;
  properties: JsonObject;
  vector?: number[];
  creationTimeUnix: number;
  lastUpdateTimeUnix: number;
}

/** The whole database. Class names are unique ignoring letter case. */
export class Database {
  readonly classes = new Map<string, ClassDef>();
  readonly objects = new Map<string, Map<string, StoredObject>>();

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
    this.objects.delete(name);
  }

  objectsOf(className: string): Map<string, StoredObject> {
    let map = this.objects.get(className);
    if (!map) {
      map = new Map();
      this.objects.set(className, map);
    }
    return map;
  }

  /** Objects of a class in the server's natural order: ascending by id. */
  sortedObjects(className: string): StoredObject[] {
    return [...this.objectsOf(className).values()].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }

  clear(): void {
    this.classes.clear();
    this.objects.clear();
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

/** A vectorizer name that produces vectors from text (text2vec-*). */
export function hasTextVectorizer(cls: ClassDef): boolean {
  return cls.vectorizer.startsWith('text2vec-');
}
