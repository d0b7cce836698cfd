// The GraphQL endpoint: a real GraphQL schema generated from the collections
// (so unknown classes, fields and arguments fail validation as on the real
// server), resolvers backed by the search functions, and replies shaped and
// worded like the real server's (graphql-go behind a Go JSON encoder).

import {
  GraphQLBoolean,
  GraphQLError,
  GraphQLFloat,
  GraphQLInputObjectType,
  GraphQLInt,
  GraphQLList,
  GraphQLEnumType,
  GraphQLNonNull,
  GraphQLObjectType,
  GraphQLScalarType,
  GraphQLSchema,
  GraphQLString,
  GraphQLUnionType,
  Kind,
  executeSync,
  parse,
  print,
  validate,
  valueFromASTUntyped,
  visit,
} from 'graphql';
import type { ASTNode, DocumentNode, GraphQLFieldConfigArgumentMap, GraphQLFieldConfigMap, GraphQLOutputType, ValueNode } from 'graphql';
import { vectorizeQuery } from './embedder.js';
import type { VectorizeContext } from './embedder.js';
import { isMultiTenant, searchedVector, vectorAsClass, vectorModule } from './model.js';
import type { ClassDef, Database, JsonObject, PropertyDef, StoredObject } from './model.js';
import { checkWhere, explorerPath, indexPath, sortObjects, whereTest, type SearchScope } from './filters.js';
import { beaconPath } from './objects.js';
import { bm25Search, formatFloat32, hybridSearch, vectorSearch } from './search.js';
import { tenantProblem } from './tenants.js';

/** Objects returned when a query sets no limit. */
export const DEFAULT_LIMIT = 100;
/** How far a query pages by offset and limit (the real server's QUERY_MAXIMUM_RESULTS default). */
export const QUERY_MAXIMUM_RESULTS = 10_000;
const DEFAULT_ALPHA = 0.75;

export interface GraphqlReply {
  status: number;
  body: unknown;
}

/** One result object plus what the search says about it (the `_additional` source). */
interface Row {
  object: StoredObject;
  /** The database (of the tenant) the object was read from: its references are looked up there. */
  db?: Database;
  score?: number;
  explainScore?: string;
  distance?: number;
  certainty?: number;
}

type Args = Record<string, unknown>;

// ---------------------------------------------------------------------------
// Value conversion

/** A float32 result value as the real server prints it (shortest float32 decimal). */
const float32 = (x: number): number => Number(formatFloat32(x));

/** graphql-go gives null for an Int outside the 32-bit range instead of failing. */
function int32(value: unknown): unknown {
  if (typeof value !== 'number') return value;
  return Number.isInteger(value) && value >= -(2 ** 31) && value < 2 ** 31 ? value : null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

const VALID_NAME = /^(?!__)[_A-Za-z][_0-9A-Za-z]*$/;
const capitalise = (s: string): string => s.charAt(0).toUpperCase() + s.slice(1);

// ---------------------------------------------------------------------------
// Schema

/** Builds the schema of one database state; type names are kept unique. */
class SchemaBuilder {
  private readonly taken = new Set<string>();
  private readonly classTypes = new Map<string, GraphQLObjectType>();
  private beaconType: GraphQLObjectType | undefined;

  constructor(private readonly db: Database) {
    // Class types are named exactly like their class; generated types give way.
    for (const name of db.classes.keys()) this.taken.add(name);
  }

  private name(base: string): string {
    let name = base;
    for (let i = 2; this.taken.has(name); i++) name = `${base}${i}`;
    this.taken.add(name);
    return name;
  }

  build(): GraphQLSchema {
    const classes = [...this.db.classes.values()].filter((c) => VALID_NAME.test(c.class));
    const get = new GraphQLObjectType({
      name: this.name('GetObjectsObj'),
      fields: Object.fromEntries(classes.map((cls) => [cls.class, this.getField(cls)])),
    });
    const aggregate = new GraphQLObjectType({
      name: this.name('AggregateObjectsObj'),
      fields: Object.fromEntries(classes.map((cls) => [cls.class, this.aggregateField(cls)])),
    });
    const query = new GraphQLObjectType({
      name: this.name('WeaviateObj'),
      fields: {
        Get: { type: get, resolve: () => ({}) },
        Aggregate: { type: aggregate, resolve: () => ({}) },
      },
    });
    return new GraphQLSchema({ query });
  }

  /** Get.<Class>: the search arguments and the resolver running them. */
  private getField(cls: ClassDef) {
    const className = cls.class;
    const prefix = `GetObjects${className}`;
    const targets: GraphQLFieldConfigArgumentMap = cls.vectorConfig ? { targetVectors: { type: new GraphQLList(GraphQLString) } } : {};
    const certaintyAndDistance = { certainty: { type: GraphQLFloat }, distance: { type: GraphQLFloat }, ...targets };
    const input = (suffix: string, fields: ConstructorParameters<typeof GraphQLInputObjectType>[0]['fields']) =>
      new GraphQLInputObjectType({ name: this.name(`${prefix}${suffix}InpObj`), fields });
    const args: GraphQLFieldConfigArgumentMap = {
      limit: { type: GraphQLInt },
      offset: { type: GraphQLInt },
      after: { type: GraphQLString },
      bm25: { type: input('Bm25', { query: { type: GraphQLString }, properties: { type: new GraphQLList(GraphQLString) } }) },
      hybrid: {
        type: input('Hybrid', {
          query: { type: GraphQLString },
          alpha: { type: GraphQLFloat },
          fusionType: { type: new GraphQLEnumType({ name: this.name(`${prefix}HybridFusionEnum`), values: { rankedFusion: {}, relativeScoreFusion: {} } }) },
          vector: { type: new GraphQLList(GraphQLFloat) },
          properties: { type: new GraphQLList(GraphQLString) },
          ...targets,
        }),
      },
      nearVector: {
        type: input('NearVector', { vector: { type: new GraphQLNonNull(new GraphQLList(GraphQLFloat)) }, ...certaintyAndDistance }),
      },
      nearObject: {
        type: input('NearObject', { id: { type: GraphQLString }, beacon: { type: GraphQLString }, ...certaintyAndDistance }),
      },
      where: { type: this.whereType(prefix) },
      sort: {
        type: new GraphQLList(
          input('Sort', {
            path: { type: new GraphQLList(GraphQLString) },
            order: { type: new GraphQLEnumType({ name: this.name(`${prefix}SortInpObjTypeEnum`), values: { asc: {}, desc: {} } }) },
          }),
        ),
      },
    };
    if (isMultiTenant(cls)) args.tenant = { type: GraphQLString };
    // nearText exists only where a text2vec module can turn the concepts into a vector.
    if (textVectorNames(cls).length > 0) {
      args.nearText = {
        type: input('NearText', { concepts: { type: new GraphQLNonNull(new GraphQLList(GraphQLString)) }, ...certaintyAndDistance }),
      };
    }
    const db = this.db;
    return {
      type: new GraphQLList(this.classType(cls)),
      args,
      resolve: (_source: unknown, fieldArgs: Args, ctx: VectorizeContext): Row[] => {
        // Read the class at query time: settings such as bm25 may change without a schema rebuild.
        const current = db.getClass(className);
        if (!current) throw new Error(`class ${className} not found`);
        const tenant = typeof fieldArgs.tenant === 'string' ? fieldArgs.tenant : undefined;
        // The filter and the search's vector are checked before any shard (and so the tenant) is looked at.
        checkWhere(current, fieldArgs.where);
        checkSearchVector(current, fieldArgs);
        const problem = tenantProblem(db, current, tenant);
        // Each kind of search reaches the tenant's shard its own way.
        if (problem) throw new Error(`${indexPath(className, searchScope(fieldArgs))}${problem.message}`);
        return getObjects(db.withTenant(tenant), current, fieldArgs, ctx);
      },
    };
  }

  /**
   * The filter input: an operator, a property path, one value (a scalar or a list, as the real server's
   * own scalar types take either) or operands of the same type.
   */
  private whereType(prefix: string): GraphQLInputObjectType {
    // A value member takes a literal of its kind or a list (of anything); another literal fails validation.
    const anyValue = (kind: keyof typeof LITERAL_KINDS) =>
      new GraphQLScalarType({
        name: this.name(`${kind}${prefix}`),
        parseValue: (value) => value,
        parseLiteral: (ast, variables) => {
          if (ast.kind !== Kind.LIST && ast.kind !== Kind.VARIABLE && !LITERAL_KINDS[kind].includes(ast.kind)) return undefined;
          return valueFromASTUntyped(ast, variables);
        },
      });
    const operator = new GraphQLEnumType({
      name: this.name(`${prefix}WhereOperatorEnum`),
      values: Object.fromEntries(WHERE_OPERATORS.map((op) => [op, {}])),
    });
    const values = {
      valueInt: { type: anyValue('Int') },
      valueNumber: { type: anyValue('Float') },
      valueBoolean: { type: anyValue('Boolean') },
      valueString: { type: anyValue('TextString') },
      valueText: { type: anyValue('Text') },
      valueDate: { type: anyValue('TextDate') },
    };
    const operands: GraphQLInputObjectType = new GraphQLInputObjectType({
      name: this.name(`${prefix}WhereOperandsInpObj`),
      fields: () => ({ operator: { type: operator }, path: { type: new GraphQLList(GraphQLString) }, operands: { type: new GraphQLList(operands) }, ...values }),
    });
    return new GraphQLInputObjectType({
      name: this.name(`${prefix}WhereInpObj`),
      fields: () => ({ operator: { type: operator }, path: { type: new GraphQLList(GraphQLString) }, operands: { type: new GraphQLList(operands) }, ...values }),
    });
  }

  private aggregateField(cls: ClassDef) {
    const meta = new GraphQLObjectType({
      name: this.name(`Aggregate${cls.class}MetaObject`),
      fields: { count: { type: GraphQLInt } },
    });
    const result = new GraphQLObjectType({
      name: this.name(`Aggregate${cls.class}`),
      fields: { meta: { type: meta } },
    });
    const db = this.db;
    return {
      type: new GraphQLList(result),
      args: {
        where: { type: this.whereType(`AggregateObjects${cls.class}`) },
        ...(isMultiTenant(cls) ? { tenant: { type: GraphQLString } } : {}),
      } as GraphQLFieldConfigArgumentMap,
      resolve: (_source: unknown, args: Args) => {
        const tenant = typeof args.tenant === 'string' ? args.tenant : undefined;
        const current = db.getClass(cls.class) ?? cls;
        checkWhere(current, args.where);
        const problem = tenantProblem(db, current, tenant);
        if (problem) throw new Error(problem.message);
        const test = whereTest(current, args.where, 'aggregate', tenant);
        return [{ meta: { count: [...db.withTenant(tenant).objectsOf(cls.class).values()].filter(test).length } }];
      },
    };
  }

  /** One object type per class, shared by its Get field and the references that point to it. */
  private classType(cls: ClassDef): GraphQLObjectType {
    const known = this.classTypes.get(cls.class);
    if (known) return known;
    const type: GraphQLObjectType = new GraphQLObjectType({
      name: cls.class,
      fields: () => ({
        ...this.propertyFields(cls.class, cls.properties ?? [], (row: Row) => row.object.properties),
        ...this.referenceFields(cls),
        _additional: { type: this.additionalType(cls), resolve: (row: Row) => row },
      }),
    });
    this.classTypes.set(cls.class, type);
    return type;
  }

  /**
   * A reference property: a list of a union of the classes it points to (and the server's Beacon type,
   * which it never answers), resolved to the stored objects its beacons name.
   */
  private referenceFields(cls: ClassDef): GraphQLFieldConfigMap<Row, unknown> {
    const fields: GraphQLFieldConfigMap<Row, unknown> = {};
    for (const prop of cls.properties ?? []) {
      const targets = prop.dataType.filter((t) => /^[A-Z]/.test(t) && VALID_NAME.test(t) && this.db.classes.has(t));
      if (!VALID_NAME.test(prop.name) || targets.length === 0) continue;
      this.beaconType ??= new GraphQLObjectType({ name: this.name('Beacon'), fields: { beacon: { type: GraphQLString } } });
      const beacon = this.beaconType;
      const union = new GraphQLUnionType({
        name: this.name(`${cls.class}${capitalise(prop.name)}Obj`),
        types: () => [...targets.map((t) => this.classType(this.db.classes.get(t)!)), beacon],
        resolveType: (row: Row) => row.object.class,
      });
      fields[prop.name] = { type: new GraphQLList(union), resolve: (row: Row) => referencedRows(row, prop.name) };
    }
    return fields;
  }

  private additionalType(cls: ClassDef): GraphQLObjectType<Row> {
    const names = Object.keys(cls.vectorConfig ?? {}).filter((n) => VALID_NAME.test(n));
    const vectors: GraphQLFieldConfigMap<Row, unknown> = names.length === 0 ? {} : {
      vectors: {
        type: new GraphQLObjectType<Row>({
          name: this.name(`${cls.class}AdditionalVectors`),
          fields: Object.fromEntries(
            names.map((n) => [n, { type: new GraphQLList(GraphQLFloat), resolve: (r: Row) => r.object.vectors?.[n]?.map(float32) ?? null }]),
          ),
        }),
        resolve: (r: Row) => r,
      },
    };
    return new GraphQLObjectType<Row>({
      name: this.name(`${cls.class}Additional`),
      fields: {
        ...vectors,
        id: { type: GraphQLString, resolve: (r) => r.object.id },
        distance: { type: GraphQLFloat, resolve: (r) => (r.distance === undefined ? null : float32(r.distance)) },
        certainty: { type: GraphQLFloat, resolve: (r) => (r.certainty === undefined ? null : float32(r.certainty)) },
        score: { type: GraphQLString, resolve: (r) => formatFloat32(r.score ?? 0) },
        explainScore: { type: GraphQLString, resolve: (r) => r.explainScore ?? '' },
        creationTimeUnix: { type: GraphQLString, resolve: (r) => String(r.object.creationTimeUnix) },
        lastUpdateTimeUnix: { type: GraphQLString, resolve: (r) => String(r.object.lastUpdateTimeUnix) },
        vector: { type: new GraphQLList(GraphQLFloat), resolve: (r) => r.object.vector?.map(float32) ?? [] },
      },
    });
  }

  /** One field per property; references (upper-case data types) have no field here. */
  private propertyFields<S>(
    typePrefix: string,
    props: PropertyDef[],
    valuesOf: (source: S) => JsonObject,
  ): GraphQLFieldConfigMap<S, unknown> {
    const fields: GraphQLFieldConfigMap<S, unknown> = {};
    for (const prop of props) {
      if (!VALID_NAME.test(prop.name)) continue;
      const type = this.propertyType(typePrefix, prop);
      if (!type) continue;
      const isInt = prop.dataType[0] === 'int' || prop.dataType[0] === 'int[]';
      fields[prop.name] = {
        type,
        resolve: (source: S) => {
          const value = valuesOf(source)[prop.name];
          if (value === undefined) return null;
          if (!isInt) return value;
          return Array.isArray(value) ? value.map(int32) : int32(value);
        },
      };
    }
    return fields;
  }

  private propertyType(typePrefix: string, prop: PropertyDef): GraphQLOutputType | undefined {
    const scalar = (type: GraphQLOutputType, list: boolean) => (list ? new GraphQLList(type) : type);
    const dataType = prop.dataType[0] ?? '';
    const list = dataType.endsWith('[]');
    switch (dataType.replace(/\[\]$/, '')) {
      case 'text':
      case 'date':
      case 'uuid':
      case 'blob':
        return scalar(GraphQLString, list);
      case 'int':
        return scalar(GraphQLInt, list);
      case 'number':
        return scalar(GraphQLFloat, list);
      case 'boolean':
        return scalar(GraphQLBoolean, list);
      case 'geoCoordinates':
        return this.geoCoordinates(`${typePrefix}${prop.name}`);
      case 'phoneNumber':
        return this.phoneNumber(`${typePrefix}${prop.name}`);
      case 'object': {
        const nestedPrefix = `${typePrefix}${capitalise(prop.name)}`;
        const fields = this.propertyFields(nestedPrefix, prop.nestedProperties ?? [], (v: JsonObject) => v);
        // A GraphQL object type needs at least one field.
        if (Object.keys(fields).length === 0) return undefined;
        return scalar(new GraphQLObjectType({ name: this.name(`${nestedPrefix}Object`), fields }), list);
      }
      default:
        return undefined;
    }
  }

  // Object types with their own name per class and property, as the real server names them (the name
  // shows in its message for a field asked without sub-fields).
  private geoCoordinates(prefix: string): GraphQLObjectType {
    return new GraphQLObjectType({
      name: this.name(`${prefix}GeoCoordinatesObj`),
      fields: { latitude: { type: GraphQLFloat }, longitude: { type: GraphQLFloat } },
    });
  }

  private phoneNumber(prefix: string): GraphQLObjectType {
    const int = { type: GraphQLInt, resolve: (v: JsonObject, _a: unknown, _c: unknown, info: { fieldName: string }) => int32(v[info.fieldName]) };
    return new GraphQLObjectType<JsonObject>({
      name: this.name(`${prefix}PhoneNumberObj`),
      fields: {
        input: { type: GraphQLString },
        internationalFormatted: { type: GraphQLString },
        countryCode: int,
        nationalFormatted: { type: GraphQLString },
        national: int,
        valid: { type: GraphQLBoolean },
        defaultCountry: { type: GraphQLString },
      },
    });
  }
}

/** Schemas are rebuilt only when the class definitions change. */
const schemaCache = new WeakMap<Database, { signature: string; schema: GraphQLSchema }>();

function schemaFor(db: Database): GraphQLSchema {
  const signature = JSON.stringify([...db.classes.values()].map((c) => [c.class, c.vectorizer, c.properties, c.vectorConfig, isMultiTenant(c)]));
  const cached = schemaCache.get(db);
  if (cached?.signature === signature) return cached.schema;
  const schema = new SchemaBuilder(db).build();
  schemaCache.set(db, { signature, schema });
  return schema;
}

// ---------------------------------------------------------------------------
// Resolving Get.<Class>

const SEARCH_OPERATORS = ['bm25', 'hybrid', 'nearVector', 'nearObject', 'nearText'] as const;
const WHERE_OPERATORS = [
  'And', 'Or', 'Not', 'Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual',
  'Like', 'IsNull', 'ContainsAny', 'ContainsAll', 'ContainsNone', 'WithinGeoRange',
] as const;

function numberList(value: unknown): number[] | undefined {
  if (!Array.isArray(value) || value.length === 0) return undefined;
  if (!value.every((x): x is number => typeof x === 'number')) throw new Error('vector must not contain null values');
  return value;
}

function vectorLimits(input: Args): { certainty?: number; distance?: number } {
  const certainty = typeof input.certainty === 'number' ? input.certainty : undefined;
  const distance = typeof input.distance === 'number' ? input.distance : undefined;
  if (certainty !== undefined && distance !== undefined) throw new Error('cannot provide distance and certainty');
  return { certainty, distance };
}

function vectorRows(db: Database, cls: ClassDef, vector: number[], input: Args): Row[] {
  return vectorSearch(db, cls, vector, vectorLimits(input)).map((h) => ({
    object: h.object,
    distance: h.distance,
    certainty: h.certainty,
  }));
}

function queryVector(cls: ClassDef, text: string | string[], ctx: VectorizeContext): number[] {
  const result = vectorizeQuery(cls, text, ctx);
  if ('error' in result) throw new Error(result.error);
  return result.vector;
}

/** The vector of the object a nearObject search starts from (its own class first). */
function nearObjectVector(db: Database, cls: ClassDef, input: Args): number[] {
  const ref = typeof input.id === 'string' ? input.id : typeof input.beacon === 'string' ? input.beacon : '';
  const id = ref.split('/').pop() ?? '';
  if (!id) throw new Error('nearObject: id or beacon needs to be set');
  const candidates = [cls.class, ...[...db.classes.keys()].filter((c) => c !== cls.class)];
  for (const className of candidates) {
    const object = db.objectsOf(className).get(id);
    const vector = object && searchedVector(cls, object);
    if (vector) return vector;
  }
  throw new Error(`nearObject: vector not found for object with id ${id}`);
}

const stringList = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : undefined;

/** The named vectors whose module makes vectors from text. */
function textVectorNames(cls: ClassDef): string[] {
  if (!cls.vectorConfig) return cls.vectorizer.startsWith('text2vec-') ? ['(class)'] : [];
  return Object.entries(cls.vectorConfig).filter(([, v]) => vectorModule(v).startsWith('text2vec-')).map(([n]) => n);
}

const MULTIPLE_VECTORS = 'multiple vectorizers configuration found, please specify target vector name';

/**
 * The class a vector search of a named-vector class runs on: the view of its target vector (the first
 * listed, or the only one). Legacy classes search as they are.
 */
function searchTarget(cls: ClassDef, op: string, input: Args): ClassDef {
  if (!cls.vectorConfig) return cls;
  const names = Object.keys(cls.vectorConfig);
  const target = stringList(input.targetVectors)?.[0] ?? (names.length === 1 ? names[0] : undefined);
  if (target === undefined) {
    if (op === 'nearText') throw new Error(`explorer: get class: vectorize params: vectorize params: ${MULTIPLE_VECTORS}`);
    throw new Error(op === 'hybrid' ? MULTIPLE_VECTORS : `explorer: get class: validate target vector: ${MULTIPLE_VECTORS}`);
  }
  if (!cls.vectorConfig[target]) throw new Error(`explorer: get class: target vector "${target}" is not configured for collection ${cls.class}`);
  return vectorAsClass(cls, target);
}

/** The kind of search a Get runs, as the real server's failure paths tell them apart. */
function searchScope(args: Args): SearchScope {
  const op = SEARCH_OPERATORS.find((name) => isRecord(args[name]));
  return op === undefined ? 'list' : op === 'bm25' || op === 'hybrid' ? op : 'vector';
}

/**
 * What is checked of a vector search before it runs: a certainty needs one vector index, and a cosine one;
 * a class of several vectors needs the target named.
 */
function checkSearchVector(cls: ClassDef, args: Args): void {
  const op = SEARCH_OPERATORS.find((name) => name !== 'bm25' && isRecord(args[name]));
  if (op === undefined) return;
  const input = args[op] as Args;
  const targets = stringList(input.targetVectors) ?? [];
  if (op !== 'hybrid' && typeof input.certainty === 'number' && input.certainty !== 0) {
    if (targets.length > 1) throw new Error('multiple target vectors are not supported with certainty');
    const configs = Object.entries(cls.vectorConfig ?? {});
    let distance = cls.vectorIndexConfig?.distance;
    if (configs.length === 1) distance = configs[0]![1].vectorIndexConfig.distance;
    else if (configs.length > 1) {
      if (targets.length === 0) throw new Error(`multiple vector configs found for class '${cls.class}', but no target vector specified`);
      distance = cls.vectorConfig?.[targets[0]!]?.vectorIndexConfig.distance ?? distance;
    }
    if (distance !== undefined && distance !== 'cosine') throw new Error(`can't compute and return certainty when vector index is configured with ${distance} distance`);
  }
  const target = searchTarget(cls, op, input);
  if (op === 'nearText' && target.targetVector !== undefined && target.vectorizer === 'none') throw new Error(unvectorizedNearText(target, input));
  const query = typeof input.query === 'string' ? input.query : '';
  const alpha = typeof input.alpha === 'number' ? input.alpha : DEFAULT_ALPHA;
  if (op === 'hybrid' && alpha > 0 && !numberList(input.vector) && target.vectorizer === 'none') {
    throw new Error(`VectorFromInput was called without vectorizer on class ${cls.class} for input ${query}`);
  }
}

/** The refusal of a nearText on a named vector without a vectorizer: the real server prints its parameters as Go does. */
function unvectorizedNearText(cls: ClassDef, input: Args): string {
  const certainty = typeof input.certainty === 'number' ? input.certainty : 0;
  const distance = typeof input.distance === 'number' ? input.distance : 0;
  const params = `&{[${(stringList(input.concepts) ?? []).join(' ')}] 0 {[] 0 []} {[] 0 []} ${certainty} ${distance} ${typeof input.distance === 'number'} false false [${cls.targetVector}]}`;
  return (
    'explorer: get class: concurrentTargetVectorSearch: explorer: get class: vectorize search vector: vectorize params: could not vectorize input ' +
    `for collection ${cls.class} with search-type nearText, targetVector ${cls.targetVector} and parameters ${params}. Make sure a vectorizer module is configured for this class`
  );
}

/**
 * A vector search with a filter goes through the shard's filtered search, which words a vector of the wrong
 * length with its path and the lengths the other way round.
 */
function filteredWording(cls: ClassDef, args: Args, search: () => Row[]): Row[] {
  try {
    return search();
  } catch (e) {
    const lengths = e instanceof Error ? /^vector lengths don't match: (\d+) vs (\d+)$/.exec(e.message) : null;
    if (!lengths || !args.where) throw e;
    const shard = `${cls.class.toLowerCase()}_${typeof args.tenant === 'string' ? args.tenant : 'sandbox'}`;
    throw new Error(`${indexPath(cls.class, 'vector')}shard ${shard}: vector search: ${lengths[2]} vs ${lengths[1]}: vector lengths don't match`);
  }
}

/** The literals each kind of filter value takes. */
const LITERAL_KINDS: Record<'Int' | 'Float' | 'Boolean' | 'TextString' | 'Text' | 'TextDate', string[]> = {
  Int: [Kind.INT],
  Float: [Kind.INT, Kind.FLOAT],
  Boolean: [Kind.BOOLEAN],
  TextString: [Kind.STRING],
  Text: [Kind.STRING],
  TextDate: [Kind.STRING],
};

/** Every matching row in result order, before offset and limit. */
function searchRows(db: Database, cls: ClassDef, args: Args, ctx: VectorizeContext): Row[] {
  const used = SEARCH_OPERATORS.filter((op) => isRecord(args[op]));
  if (used.includes('bm25') && used.some((op) => op.startsWith('near'))) {
    throw new Error('conflict: both near<Media> and keyword-based (bm25) arguments present, choose one');
  }
  if (used.length > 1) throw new Error(`only one search operator can be used at a time, found: ${used.join(', ')}`);
  if (typeof args.after === 'string') {
    if (used.length > 0) throw new Error("cursor api: invalid 'after' parameter: other params cannot be set with after and limit parameters");
    const offset = typeof args.offset === 'number' && args.offset > 0;
    const refused = [offset && 'offset', args.where && 'where', args.sort && 'sort'].filter(Boolean);
    if (refused.length > 0) throw new Error(`cursor api: invalid 'after' parameter: ${refused.join(',')} cannot be set with after and limit parameters`);
    if (typeof args.limit !== 'number') throw new Error("cursor api: invalid 'after' parameter: limit parameter must be set");
  }
  if (used.includes('bm25') && args.sort) throw new Error('bm25 search is not compatible with sort');
  const op = used[0];
  const input = op ? (args[op] as Args) : {};
  if (op && op !== 'bm25') cls = searchTarget(cls, op, input);
  switch (op) {
    case 'bm25': {
      const query = typeof input.query === 'string' ? input.query : '';
      return bm25Search(db, cls, query, stringList(input.properties));
    }
    case 'hybrid': {
      const query = typeof input.query === 'string' ? input.query : '';
      const alpha = typeof input.alpha === 'number' ? input.alpha : DEFAULT_ALPHA;
      let vector = numberList(input.vector);
      if (!vector && alpha > 0) vector = queryVector(cls, query, ctx);
      return hybridSearch(db, cls, query, alpha, vector, stringList(input.properties), input.fusionType === 'rankedFusion' ? 'ranked' : 'relative');
    }
    case 'nearVector':
      return filteredWording(cls, args, () => vectorRows(db, cls, numberList(input.vector) ?? [], input));
    case 'nearObject':
      return filteredWording(cls, args, () => vectorRows(db, cls, nearObjectVector(db, cls, input), input));
    case 'nearText':
      return filteredWording(cls, args, () => vectorRows(db, cls, queryVector(cls, stringList(input.concepts) ?? [], ctx), input));
    default: {
      if (args.limit === 0) throw new Error('explorer: list class: search: invalid pagination params: invalid default limit: 0');
      const after = typeof args.after === 'string' ? args.after : undefined;
      // A filtered listing comes in the order the objects were stored, as the index hands them out.
      let objects = args.where ? [...db.objectsOf(cls.class).values()] : db.sortedObjects(cls.class);
      if (args.sort) objects = sortObjects(cls, args.sort, objects);
      const rows = objects.map((object) => ({ object }));
      return after === undefined ? rows : rows.filter((r) => r.object.id > after);
    }
  }
}

function getObjects(db: Database, cls: ClassDef, args: Args, ctx: VectorizeContext): Row[] {
  const limit = typeof args.limit === 'number' && args.limit >= 0 ? args.limit : DEFAULT_LIMIT;
  const offset = typeof args.offset === 'number' && args.offset > 0 ? args.offset : 0;
  const scope = searchScope(args);
  // Hybrid caps its results at the window; the others refuse a page beyond it, each in its own words.
  if (offset + limit > QUERY_MAXIMUM_RESULTS && scope !== 'hybrid') {
    throw new Error(
      `${explorerPath(scope)}invalid pagination params: query maximum results exceeded: the total limit calculated from the provided offset '${offset}' ` +
        `and limit '${limit}' exceeds the configured value for QUERY_MAXIMUM_RESULTS '${QUERY_MAXIMUM_RESULTS}'. ` +
        "If you've supplied a negative offset or limit, this may be an underflow error",
    );
  }
  // The shard resolves the filter before it searches.
  const test = whereTest(cls, args.where, scope, typeof args.tenant === 'string' ? args.tenant : undefined);
  return searchRows(db, cls, args, ctx)
    .filter((row) => test(row.object))
    .slice(offset, Math.min(offset + limit, QUERY_MAXIMUM_RESULTS))
    .map((row) => ({ ...row, db }));
}

/** The objects a reference property of a result points to, in the order of its beacons; those not found are left out. */
function referencedRows(row: Row, property: string): Row[] | null {
  const value = row.object.properties[property];
  if (!Array.isArray(value)) return null;
  const db = row.db;
  if (!db) return null;
  const rows: Row[] = [];
  for (const ref of value) {
    const parts = isRecord(ref) && typeof ref.beacon === 'string' ? beaconPath(ref.beacon).split('/') : [];
    const id = parts.at(-1) ?? '';
    const classes = parts.length > 1 ? [parts[0]!] : [...db.classes.keys()];
    // A class without tenants keeps its objects outside any tenant's view.
    const from = (c: string) => {
      const cls = db.classes.get(c);
      return cls && isMultiTenant(cls) ? db : db.withTenant(undefined);
    };
    const object = classes.map((c) => from(c).objectsOf(c).get(id)).find((o) => o !== undefined);
    if (object) rows.push({ object, db });
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Request handling and reply shape

/** graphql-js wordings that graphql-go phrases differently. */
const MESSAGE_REWRITES: Array<[RegExp, string]> = [
  [/^Unknown argument "([^"]+)" on field "([^".]+)\.([^"]+)"\./, 'Unknown argument "$1" on field "$3" of type "$2".'],
  [/^Field "([^"]+)" of type "([^"]+)" must have a selection of subfields\.[\s\S]*$/, 'Field "$1" of type "$2" must have a sub selection.'],
  [/^Field "([^"]+)" must not have a selection since type "([^"]+)" has no subfields\.$/, 'Field "$1" of type "$2" must not have a sub selection.'],
];

/**
 * graphql-go's picture of where a syntax error is: the line before, the line with a caret under
 * the column, and the line after, each numbered and padded to the width of the last number.
 */
function sourceExcerpt(source: string, line: number, column: number): string {
  const lines = source.split(/\r\n|[\n\r]/);
  const width = String(line + 1).length;
  const numbered = (n: number) => `${String(n).padStart(width)}: ${lines[n - 1]}\n`;
  let out = line >= 2 ? numbered(line - 1) : '';
  out += numbered(line) + ' '.repeat(1 + width + column) + '^\n';
  if (line < lines.length) out += numbered(line + 1);
  return out;
}

/** The argument whose value a validation error points at, if it is an argument's value. */
function argumentOf(document: DocumentNode | undefined, error: GraphQLError): string | undefined {
  const node = error.nodes?.[0];
  if (!document || !node) return undefined;
  let name: string | undefined;
  visit(document, {
    Argument(arg) {
      if (arg.value.loc?.start === node.loc?.start) name = arg.name.value;
    },
  });
  return name;
}

function realServerMessage(error: GraphQLError, source: string, document?: DocumentNode): string {
  const syntax = /^Syntax Error: ([\s\S]*?)\.?$/.exec(error.message);
  if (syntax) {
    const { line = 1, column = 1 } = error.locations?.[0] ?? {};
    // graphql-go names punctuators without quotes and the end of the text as EOF.
    const description = syntax[1]!.replace('<EOF>', 'EOF').replace(/"(\.\.\.|[!$&()[\]{}|:=@])"/g, '$1');
    return `Syntax Error GraphQL request (${line}:${column}) ${description}\n\n${sourceExcerpt(source, line, column)}`;
  }
  const badValue = /^(Int|Float|String|Boolean|ID) cannot represent /.exec(error.message);
  const argument = badValue ? argumentOf(document, error) : undefined;
  if (badValue && argument && error.nodes?.[0]) {
    const value = print(error.nodes[0]);
    return `Argument "${argument}" has invalid value ${value}.\nExpected type "${badValue[1]}", found ${value}.`;
  }
  const badLiteral = /^Expected value of type "([^"]+)", found /.exec(error.message);
  const place = badLiteral && error.nodes?.[0] ? literalPlace(document, error.nodes[0]) : undefined;
  if (badLiteral && place) {
    return `Argument "${place.argument}" has invalid value ${place.value}.\n${place.path}Expected type "${badLiteral[1]}", found ${print(error.nodes![0]!)}.`;
  }
  return MESSAGE_REWRITES.reduce((message, [pattern, replacement]) => message.replace(pattern, replacement), error.message);
}

/** The argument a literal is part of, and the way into it as graphql-go words it ('In field "x": '). */
interface LiteralPlace {
  argument: string;
  value: string;
  path: string;
  location: { line: number; column: number };
}

function literalPlace(document: DocumentNode | undefined, node: ASTNode): LiteralPlace | undefined {
  const start = node.loc?.start;
  if (!document || start === undefined) return undefined;
  const inside = (value: ValueNode) => value.loc !== undefined && value.loc.start <= start && start < value.loc.end;
  const pathTo = (value: ValueNode): string | undefined => {
    if (value.loc?.start === start && value.loc.end === node.loc?.end) return '';
    if (value.kind === Kind.OBJECT) {
      const field = value.fields.find((f) => inside(f.value));
      const rest = field && pathTo(field.value);
      return rest === undefined ? undefined : `In field "${field!.name.value}": ${rest}`;
    }
    if (value.kind === Kind.LIST) {
      const index = value.values.findIndex(inside);
      const rest = index < 0 ? undefined : pathTo(value.values[index]!);
      return rest === undefined ? undefined : `In element #${index}: ${rest}`;
    }
    return undefined;
  };
  let place: LiteralPlace | undefined;
  visit(document, {
    Argument(arg) {
      const path = inside(arg.value) ? pathTo(arg.value) : undefined;
      const token = arg.value.loc?.startToken;
      if (path !== undefined && token && place === undefined) {
        place = { argument: arg.name.value, value: print(arg.value), path, location: { line: token.line, column: token.column } };
      }
    },
  });
  return place;
}

/** The real server's error object: members in this order, path null outside execution. */
function formatError(error: GraphQLError, source: string, document?: DocumentNode) {
  // A literal of the wrong kind is reported at its argument's value.
  const place = /^Expected value of type /.test(error.message) && error.nodes?.[0] ? literalPlace(document, error.nodes[0]) : undefined;
  const locations = place ? [place.location] : error.locations;
  return {
    locations: locations ? locations.map((l) => ({ column: l.column, line: l.line })) : null,
    message: realServerMessage(error, source, document),
    path: error.path ? error.path.map(String) : null,
  };
}

const byteOrder = (a: string, b: string): number => Buffer.compare(Buffer.from(a), Buffer.from(b));

/** Object keys in byte order at every level, as the real server's Go maps encode. */
function sortKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (typeof value !== 'object' || value === null) return value;
  const source = value as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(source).sort(byteOrder)) out[key] = sortKeys(source[key]);
  return out;
}

function reply(data: unknown, errors: readonly GraphQLError[] | undefined, source: string, document?: DocumentNode): GraphqlReply {
  const body: Record<string, unknown> = {};
  if (data !== undefined && data !== null) body.data = sortKeys(data);
  if (errors && errors.length > 0) body.errors = errors.map((e) => formatError(e, source, document));
  return { status: 200, body };
}

const unprocessable = (message: string): GraphqlReply => ({ status: 422, body: { error: [{ message }] } });

/** Answer a POST /v1/graphql body (already parsed from JSON). */
export function runGraphql(db: Database, request: unknown, ctx: VectorizeContext): GraphqlReply {
  const body = isRecord(request) ? request : {};
  if (typeof body.query !== 'string' || body.query === '') return unprocessable('query cannot be empty');
  if (db.classes.size === 0) {
    return unprocessable('no graphql provider present, this is most likely because no schema is present. Import a schema first!');
  }
  const schema = schemaFor(db);

  let document: DocumentNode;
  try {
    document = parse(body.query);
  } catch (error) {
    if (error instanceof GraphQLError) return reply(undefined, [error], body.query);
    throw error;
  }
  const invalid = validate(schema, document);
  if (invalid.length > 0) return reply(undefined, invalid, body.query, document);

  const result = executeSync({
    schema,
    document,
    contextValue: ctx,
    variableValues: isRecord(body.variables) ? body.variables : undefined,
    operationName: typeof body.operationName === 'string' && body.operationName ? body.operationName : undefined,
  });
  return reply(result.data, result.errors, body.query, document);
}
