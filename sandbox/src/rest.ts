// The REST routes of the database API and their handlers.

import { randomUUID } from 'node:crypto';
import { vectorizeNamed, vectorizeObject, type VectorizeContext } from './embedder.js';
import { jsonKind, parseGoJson } from './gojson.js';
import { QUERY_MAXIMUM_RESULTS, runGraphql } from './graphql.js';
import { isMultiTenant, isReferenceType, type ClassDef, type Database, type Json, type JsonObject, type StoredObject } from './model.js';
import { checkProperties, objectJson, PropertyError, storedObjectJson, UUID } from './objects.js';
import { empty, frameworkError, handlerError, json, type Reply } from './reply.js';
import { autoSchemaDescription, classForCreateReply, classForRead, normaliseClass, SchemaError, upperFirst } from './schema.js';
import { createNamedTenants, TENANT_STATUS_ENUM, tenantListProblem, tenantProblem, tenantStatus } from './tenants.js';

/** The real server release the side-by-side suite compares the sandbox with (scripts/weaviate.version). */
export const SERVER_VERSION = '1.39.3';
const QUERY_DEFAULT_LIMIT = 10;

export interface ServerConfig {
  apiKeys: string[];
  anonymousAccess: boolean;
  autoSchema: boolean;
  modules: string[];
  openaiApiKey?: string;
}

export interface ApiRequest {
  method: string;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  headers: Record<string, string | string[] | undefined>;
  body: string;
  db: Database;
  config: ServerConfig;
}

type Handler = (req: ApiRequest) => Reply;

interface Route {
  pattern: RegExp;
  names: string[];
  methods: Record<string, Handler>;
  /** Paths the server answers without authentication. */
  open?: boolean;
}

function route(path: string, methods: Record<string, Handler>, open = false): Route {
  const names: string[] = [];
  const pattern = new RegExp('^' + path.replace(/\{(\w+)\}/g, (_, n: string) => (names.push(n), '([^/]+)')) + '$');
  return { pattern, names, methods, open };
}

/** Finds the route of a path; `undefined` means the path is unknown. */
export function matchRoute(path: string): { route: Route; params: Record<string, string> } | undefined {
  for (const r of ROUTES) {
    const m = r.pattern.exec(path);
    if (!m) continue;
    const params: Record<string, string> = {};
    r.names.forEach((n, i) => {
      params[n] = decodeURIComponent(m[i + 1]!);
    });
    return { route: r, params };
  }
  return undefined;
}

function isObject(v: unknown): v is JsonObject {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * Reads the JSON body of a request the way the server's framework binds it:
 * required, JSON media type, valid syntax, and the top-level kind of the model.
 */
function bindBody(req: ApiRequest, param: string, model: string, kind: 'object' | 'array' = 'object'): { value: Json } | { reply: Reply } {
  if (req.body.length === 0) return { reply: frameworkError(602, `${param} in body is required`) };
  const contentType = String(req.headers['content-type'] ?? 'application/octet-stream').split(';')[0]!.trim().toLowerCase();
  if (contentType !== 'application/json' && contentType !== 'application/yaml') {
    return {
      reply: frameworkError(415, `unsupported media type "${contentType}", only [application/json application/yaml] are allowed`),
    };
  }
  const parsed = parseGoJson(req.body);
  const fail = (why: string) => ({ reply: frameworkError(400, `parsing ${param} body from "" failed, because ${why}`) });
  if ('error' in parsed) return fail(parsed.error);
  const got = jsonKind(parsed.value);
  if (parsed.value !== null && got !== kind) return fail(`json: cannot unmarshal ${got} into Go value of type ${model}`);
  if (parsed.value === null) return { reply: frameworkError(602, `${param} in body is required`) };
  return { value: parsed.value };
}

function uuidPathCheck(id: string): Reply | undefined {
  return UUID.test(id) ? undefined : frameworkError(601, `id in path must be of type uuid: ${JSON.stringify(id)}`);
}

function intQuery(req: ApiRequest, name: string): number | undefined | Reply {
  const raw = req.query.get(name);
  if (raw === null) return undefined;
  if (!/^-?\d+$/.test(raw)) return frameworkError(601, `${name} in query must be of type int64: ${JSON.stringify(raw)}`);
  return Number(raw);
}

function vectorizerContext(req: ApiRequest): VectorizeContext {
  return { headers: req.headers, openaiApiKey: req.config.openaiApiKey };
}

function includesVector(req: ApiRequest): boolean {
  return (req.query.get('include') ?? '').split(',').includes('vector');
}

// ---- schema ----

function getSchema(req: ApiRequest): Reply {
  return json(200, { classes: [...req.db.classes.values()].map(classForRead) });
}

/** The tokenizations the request model allows; others fail its validation before the handler runs. */
const TOKENIZATION_ENUM = ['word', 'lowercase', 'whitespace', 'field', 'trigram', 'gse', 'kagome_kr', 'kagome_ja', 'gse_ch'];

function createClass(req: ApiRequest): Reply {
  const bound = bindBody(req, 'objectClass', 'models.Class');
  if ('reply' in bound) return bound.reply;
  const props = isObject(bound.value) && Array.isArray(bound.value.properties) ? bound.value.properties : [];
  for (const [i, prop] of props.entries()) {
    const tokenization = isObject(prop) ? prop.tokenization : undefined;
    if (typeof tokenization === 'string' && tokenization !== '' && !TOKENIZATION_ENUM.includes(tokenization)) {
      return frameworkError(606, `properties.${i}.tokenization in body should be one of [${TOKENIZATION_ENUM.join(' ')}]`);
    }
  }
  try {
    const cls = normaliseClass(bound.value, req.db, { modules: req.config.modules });
    req.db.addClass(cls);
    return json(200, classForCreateReply(cls));
  } catch (e) {
    // This handler answers with the restriction-violation model, whose "allowed" list is null here.
    if (e instanceof SchemaError) return json(422, { allowed: null, error: [{ message: e.message }] });
    throw e;
  }
}

function getClass(req: ApiRequest): Reply {
  const cls = req.db.getClass(upperFirst(req.params.className!));
  return cls ? json(200, classForRead(cls)) : empty(404);
}

function deleteClass(req: ApiRequest): Reply {
  req.db.deleteClass(upperFirst(req.params.className!));
  return empty(200);
}

// ---- objects ----

function listObjects(req: ApiRequest): Reply {
  const limit = intQuery(req, 'limit');
  if (typeof limit === 'object') return limit;
  const offset = intQuery(req, 'offset');
  if (typeof offset === 'object') return offset;
  const take = limit ?? QUERY_DEFAULT_LIMIT;
  const skip = offset ?? 0;
  if (take + skip > QUERY_MAXIMUM_RESULTS) {
    return handlerError(
      422,
      `msg:offset or limit code:400 err:query maximum results exceeded: the total limit calculated from the provided offset '${skip}' ` +
        `and limit '${take}' exceeds the configured value for QUERY_MAXIMUM_RESULTS '${QUERY_MAXIMUM_RESULTS}'. ` +
        "If you've supplied a negative offset or limit, this may be an underflow error",
    );
  }
  const className = req.query.get('class');
  let all: StoredObject[];
  if (className !== null && className !== '') {
    const cls = req.db.findClassIgnoringCase(className);
    if (!cls) return empty(404);
    const problem = tenantProblem(req.db, cls, queryTenant(req));
    if (problem) return handlerError(422, `msg:search index ${cls.class.toLowerCase()} code:422 err:${problem.message}`);
    all = req.db.withTenant(queryTenant(req)).sortedObjects(cls.class);
  } else {
    all = [...req.db.classes.keys()].flatMap((name) => req.db.sortedObjects(name));
  }
  const after = req.query.get('after');
  if (after && skip > 0) {
    return handlerError(422, "msg:cursor api: invalid 'after' parameter code:400 err:offset cannot be set with after and limit parameters");
  }
  if (after) {
    const at = all.findIndex((o) => o.id > after.toLowerCase());
    all = at < 0 ? [] : all.slice(at);
  }
  const page = all.slice(skip, skip + Math.max(take, 0)).map((o) => storedObjectJson(o, includesVector(req), false));
  const body: JsonObject = { deprecations: className ? [] : null, objects: page };
  if (page.length > 0) body.totalResults = page.length;
  return json(200, body);
}

/**
 * The class an object names, created on the fly under auto-schema. Returns a
 * message without prefix when there is none; callers word the empty and unknown cases.
 */
function resolveClass(req: ApiRequest, name: string): ClassDef | undefined | { error: string } {
  const existing = req.db.getClass(name);
  if (existing || !req.config.autoSchema) return existing;
  try {
    const cls = normaliseClass({ class: name, description: autoSchemaDescription() }, req.db, { modules: req.config.modules });
    req.db.addClass(cls);
    return cls;
  } catch (e) {
    if (e instanceof SchemaError) return { error: e.message };
    throw e;
  }
}

/**
 * Stores an object. One that replaces a stored one with other vectors goes last: the real server then gives it
 * a new place in its index (a new document number), and a filtered listing comes in that order.
 */
function storeObject(store: Map<string, StoredObject>, id: string, obj: StoredObject): void {
  const previous = store.get(id);
  const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
  if (previous && !(same(previous.vector, obj.vector) && same(previous.vectors, obj.vectors))) store.delete(id);
  store.set(id, obj);
}

/** Builds a stored object from a request object; failures come back as their message text. */
function buildObject(req: ApiRequest, cls: ClassDef, raw: JsonObject, id: string, created: number): StoredObject | { error: string; status: number } {
  let properties: JsonObject;
  try {
    properties = checkProperties(req.db, cls, raw.properties, req.config.autoSchema);
  } catch (e) {
    if (e instanceof PropertyError) return { error: e.message, status: 422 };
    throw e;
  }
  const now = Date.now();
  const obj: StoredObject = { class: cls.class, id, properties, creationTimeUnix: created || now, lastUpdateTimeUnix: now };
  if (typeof raw.tenant === 'string' && raw.tenant !== '') obj.tenant = raw.tenant;
  if (cls.vectorConfig) {
    const made = vectorizeNamed(cls, properties, isObject(raw.vectors) ? raw.vectors : undefined, vectorizerContext(req));
    if ('error' in made) return { error: made.error, status: 500 };
    obj.vectors = made.vectors;
  } else if (Array.isArray(raw.vector) && raw.vector.length > 0) {
    obj.vector = raw.vector.map(Number);
  } else {
    const made = vectorizeObject(cls, properties, vectorizerContext(req));
    if ('error' in made) return { error: made.error, status: 500 };
    if (made.vector) obj.vector = made.vector;
  }
  return obj;
}

function createObject(req: ApiRequest): Reply {
  const bound = bindBody(req, 'body', 'models.Object');
  if ('reply' in bound) return bound.reply;
  const raw = bound.value as JsonObject;
  if (raw.id !== undefined && raw.id !== null && (typeof raw.id !== 'string' || !UUID.test(raw.id))) {
    return frameworkError(601, `id in body must be of type uuid: ${JSON.stringify(String(raw.id))}`);
  }
  const name = upperFirst(typeof raw.class === 'string' ? raw.class : '');
  if (name === '') {
    return handlerError(422, req.config.autoSchema ? 'invalid object: the given class is empty' : 'invalid object: class "" not found in schema');
  }
  const cls = resolveClass(req, name);
  if (!cls) return handlerError(422, `invalid object: class "${name}" not found in schema`);
  if ('error' in cls) return handlerError(422, `invalid object: ${cls.error}`);
  const tenant = bodyTenant(raw);
  const refused = createNamedTenants(req.db, cls, [tenant]);
  if (refused) return handlerError(422, refused);
  const problem = tenantProblem(req.db, cls, tenant);
  if (problem) {
    // A given id is looked up first, which finds a tenant problem other than an unknown tenant before the import does.
    const where = problem.early && raw.id !== undefined ? '' : `put object: import into index ${cls.class.toLowerCase()}: `;
    return handlerError(422, `${where}determine shard: ${problem.message}`);
  }
  const store = req.db.withTenant(tenant).objectsOf(cls.class);
  const id = typeof raw.id === 'string' ? raw.id.toLowerCase() : randomUUID();
  if (store.has(id)) return handlerError(422, `id '${id}' already exists`);
  const obj = buildObject(req, cls, raw, id, 0);
  if ('error' in obj) return handlerError(obj.status, obj.status === 422 ? `invalid object: ${obj.error}` : obj.error);
  storeObject(store, id, obj);
  return json(200, objectJson(obj, obj.vector !== undefined || obj.vectors !== undefined));
}

/** The tenant an object body names (PUT and PATCH take it from the body, not from the query). */
function bodyTenant(raw: JsonObject): string | undefined {
  return typeof raw.tenant === 'string' && raw.tenant !== '' ? raw.tenant : undefined;
}

interface PathObject {
  cls: ClassDef;
  obj: StoredObject | undefined;
  id: string;
  store: Map<string, StoredObject>;
}

/**
 * The object named by the path in the given tenant, or the reply for a bad id, an unknown class or a
 * tenant that does not fit the class (`failure` words the last).
 */
function pathObject(req: ApiRequest, tenant: string | undefined, failure: (message: string) => Reply): PathObject | Reply {
  const id = req.params.id!;
  const bad = uuidPathCheck(id);
  if (bad) return bad;
  const cls = req.db.getClass(upperFirst(req.params.className!));
  if (!cls) return empty(404);
  const problem = tenantProblem(req.db, cls, tenant);
  if (problem) return failure(problem.message);
  const store = req.db.withTenant(tenant).objectsOf(cls.class);
  return { cls, obj: store.get(id.toLowerCase()), id: id.toLowerCase(), store };
}

const queryTenant = (req: ApiRequest): string | undefined => req.query.get('tenant') || undefined;

/** The failure of a lookup by id (GET, PUT) whose tenant does not fit the class. */
const byIdFailure = (req: ApiRequest) => (message: string): Reply =>
  handlerError(422, `repo: object by id: search index ${upperFirst(req.params.className!).toLowerCase()}: determine shard: ${message}`);

function getObject(req: ApiRequest): Reply {
  const found = pathObject(req, queryTenant(req), byIdFailure(req));
  if ('status' in found) return found;
  return found.obj ? json(200, storedObjectJson(found.obj, includesVector(req))) : empty(404);
}

function headObject(req: ApiRequest): Reply {
  const found = pathObject(req, queryTenant(req), () => ({ status: 422, contentType: 'application/json' }));
  if ('status' in found) return { status: found.status, contentType: found.contentType };
  return empty(found.obj ? 204 : 404);
}

/** The tenant of a PUT or PATCH body (read before the body is bound, which happens after the path checks). */
function peekBodyTenant(req: ApiRequest): string | undefined {
  const parsed = req.body.length > 0 ? parseGoJson(req.body) : undefined;
  return parsed && 'value' in parsed && isObject(parsed.value) ? bodyTenant(parsed.value) : undefined;
}

function replaceObject(req: ApiRequest): Reply {
  const found = pathObject(req, peekBodyTenant(req), byIdFailure(req));
  if ('status' in found) return found;
  const bound = bindBody(req, 'body', 'models.Object');
  if ('reply' in bound) return bound.reply;
  if (!found.obj) return empty(404);
  const raw = bound.value as JsonObject;
  if (typeof raw.id !== 'string' || raw.id.toLowerCase() !== found.id) return handlerError(422, "invalid update: field 'id' is immutable");
  const obj = buildObject(req, found.cls, raw, found.id, found.obj.creationTimeUnix);
  if ('error' in obj) return handlerError(obj.status, obj.status === 422 ? `invalid object: ${obj.error}` : `msg:bad request code:400 err:${obj.error}`);
  storeObject(found.store, found.id, obj);
  return json(200, objectJson(obj, obj.vector !== undefined || obj.vectors !== undefined));
}

function mergeObject(req: ApiRequest): Reply {
  const found = pathObject(req, peekBodyTenant(req), (m) =>
    handlerError(422, `msg:repo.object code:422 err:search index ${upperFirst(req.params.className!).toLowerCase()}: determine shard: ${m}`),
  );
  if ('status' in found) return found;
  // No body: a bare 400 that still names JSON as its type.
  if (req.body.length === 0) return { status: 400, contentType: 'application/json' };
  const bound = bindBody(req, 'body', 'models.Object');
  if ('reply' in bound) return bound.reply;
  if (!found.obj) return empty(404);
  const raw = bound.value as JsonObject;
  const changes = isObject(raw.properties) ? raw.properties : {};
  // Top-level members replace the stored ones; a null removes the property.
  const merged: JsonObject = { ...found.obj.properties };
  for (const [key, value] of Object.entries(changes)) if (value === null) delete merged[key.charAt(0).toLowerCase() + key.slice(1)];
  const keep = Object.fromEntries(Object.entries(changes).filter(([, v]) => v !== null));
  let checked: JsonObject;
  try {
    checked = checkProperties(req.db, found.cls, keep, req.config.autoSchema);
  } catch (e) {
    if (e instanceof PropertyError) return handlerError(422, `msg:bad request code:400 err:${e.message}`);
    throw e;
  }
  // The references of a merge are added to those the object holds, as the real server adds them by batch.
  for (const [name, value] of Object.entries(checked)) {
    if (isReferenceType(found.cls.properties?.find((p) => p.name === name)?.dataType) && Array.isArray(value) && Array.isArray(merged[name])) checked[name] = [...(merged[name] as Json[]), ...value];
  }
  const obj: StoredObject = { ...found.obj, properties: { ...merged, ...checked }, lastUpdateTimeUnix: Date.now() };
  if (found.cls.vectorConfig) {
    const sent = isObject(raw.vectors) ? raw.vectors : {};
    const given: JsonObject = {};
    for (const [name, vector] of Object.entries(found.cls.vectorConfig)) {
      // A module's vector is made again from the merged properties; a vector without module is kept unless sent.
      const kept = 'none' in vector.vectorizer ? found.obj.vectors?.[name] : undefined;
      if (sent[name] !== undefined) given[name] = sent[name];
      else if (kept) given[name] = kept;
    }
    const made = vectorizeNamed(found.cls, obj.properties, given, vectorizerContext(req));
    if ('error' in made) return handlerError(500, made.error);
    obj.vectors = made.vectors;
  } else if (Array.isArray(raw.vector) && raw.vector.length > 0) {
    obj.vector = raw.vector.map(Number);
  } else {
    const made = vectorizeObject(found.cls, obj.properties, vectorizerContext(req));
    if ('error' in made) return handlerError(500, made.error);
    if (made.vector) obj.vector = made.vector;
  }
  storeObject(found.store, found.id, obj);
  return empty(204);
}

/** Replaces every reference of one reference property; the body lists the new ones (`{beacon}` each). */
function replaceReferences(req: ApiRequest): Reply {
  const found = pathObject(req, queryTenant(req), (m) => handlerError(422, `source object: ${m}`));
  if ('status' in found) return found;
  if (!found.obj) return empty(404);
  const name = req.params.propertyName!;
  const property = found.cls.properties?.find((p) => p.name === name);
  if (!isReferenceType(property?.dataType)) {
    return handlerError(422, `property '${name}' of class '${found.cls.class}' is not a reference property`);
  }
  const parsed = req.body.length > 0 ? parseGoJson(req.body) : undefined;
  const refs = parsed && 'value' in parsed && Array.isArray(parsed.value) ? parsed.value : null;
  if (refs === null || !refs.every((r) => isObject(r) && typeof r.beacon === 'string')) return handlerError(422, 'invalid references: expected a list of {beacon}');
  const kept = refs.map((r) => ({ beacon: (r as JsonObject).beacon as string }));
  storeObject(found.store, found.id, { ...found.obj, properties: { ...found.obj.properties, [name]: kept }, lastUpdateTimeUnix: Date.now() });
  return empty(200);
}

function deleteObject(req: ApiRequest): Reply {
  const bad = uuidPathCheck(req.params.id!);
  if (bad) return bad;
  const name = upperFirst(req.params.className!);
  const cls = req.db.getClass(name);
  if (!cls) {
    return handlerError(500, `could not delete object from vector repo: delete from non-existing index for ${name}`);
  }
  const problem = tenantProblem(req.db, cls, queryTenant(req));
  if (problem) {
    return handlerError(422, `delete object from vector repo: delete from index "${name.toLowerCase()}": determine shard: ${problem.message}`);
  }
  req.db.withTenant(queryTenant(req)).objectsOf(name).delete(req.params.id!.toLowerCase());
  return empty(204);
}

function batchObjects(req: ApiRequest): Reply {
  const bound = bindBody(req, 'body', 'operations.BatchObjectsCreateBody');
  if ('reply' in bound) return bound.reply;
  const items = (bound.value as JsonObject).objects;
  if (!Array.isArray(items) || items.length === 0) {
    return handlerError(422, "invalid param 'objects': cannot be empty, need at least one object for batching");
  }
  for (const [i, item] of items.entries()) {
    const id = isObject(item) ? item.id : undefined;
    if (id !== undefined && id !== null && (typeof id !== 'string' || !UUID.test(id))) {
      return frameworkError(601, `body.objects.${i}.id in body must be of type uuid: ${JSON.stringify(String(id))}`);
    }
  }
  const now = Date.now();
  // Tenants an insert creates are made for the whole batch before any object is stored; one that is not
  // a tenant name refuses the whole batch.
  const named = new Map<ClassDef, (string | undefined)[]>();
  for (const item of items) {
    const cls = isObject(item) && typeof item.class === 'string' ? req.db.getClass(upperFirst(item.class)) : undefined;
    if (!cls || !isObject(item)) continue;
    if (!named.has(cls)) named.set(cls, []);
    named.get(cls)!.push(bodyTenant(item));
  }
  for (const [cls, tenants] of named) {
    const refused = createNamedTenants(req.db, cls, tenants);
    if (refused) return handlerError(422, `auto create tenants: ${refused}`);
  }
  const results = items.map((item): JsonObject => {
    const raw = isObject(item) ? item : {};
    const id = typeof raw.id === 'string' ? raw.id.toLowerCase() : randomUUID();
    // A failed object is echoed with its vectors: as sent, or as made when it failed after vectorizing.
    const failed = (message: string, built?: StoredObject): JsonObject => {
      const echo: JsonObject = {};
      if (raw.class !== undefined) echo.class = raw.class;
      echo.creationTimeUnix = now;
      echo.id = id;
      echo.lastUpdateTimeUnix = now;
      if (raw.properties !== undefined) echo.properties = raw.properties;
      if (typeof raw.tenant === 'string' && raw.tenant !== '') echo.tenant = raw.tenant;
      const { vector, vectors } = built ? objectJson(built, true) : raw;
      if (vector !== undefined) echo.vector = vector;
      if (vectors !== undefined) echo.vectors = vectors;
      return { ...echo, deprecations: null, result: { errors: { error: [{ message }] }, status: 'FAILED' } };
    };
    const name = upperFirst(typeof raw.class === 'string' ? raw.class : '');
    if (name === '') return failed('object has an empty class');
    const cls = resolveClass(req, name);
    if (!cls) return failed(`class '${name}' not present in schema`);
    if ('error' in cls) return failed(cls.error);
    // The properties are checked and the vectors made before the tenant is looked at.
    const obj = buildObject(req, cls, raw, id, 0);
    if ('error' in obj) return failed(obj.error);
    const tenant = bodyTenant(raw);
    const problem = tenantProblem(req.db, cls, tenant);
    if (problem) return failed(problem.message, obj);
    const store = req.db.withTenant(tenant).objectsOf(cls.class);
    const previous = store.get(id);
    if (previous) obj.creationTimeUnix = previous.creationTimeUnix;
    storeObject(store, id, obj);
    return { ...objectJson(obj, obj.vector !== undefined || obj.vectors !== undefined), deprecations: null, result: { status: 'SUCCESS' } };
  });
  return json(200, results);
}

// ---- tenants ----

/** The class of a tenants request, or the reply when it has none or is not multi-tenant. */
function tenantClass(req: ApiRequest, notFound: string, disabled: string): ClassDef | Reply {
  const cls = req.db.getClass(upperFirst(req.params.className!));
  if (!cls) return handlerError(422, notFound);
  if (!isMultiTenant(cls)) return handlerError(422, `${disabled}multi-tenancy is not enabled for class "${cls.class}"`);
  return cls;
}

const READ_TENANTS = 'failed to execute query: could not get tenants: could not get tenants: ';

function getTenants(req: ApiRequest): Reply {
  const cls = tenantClass(req, `${READ_TENANTS}class not found`, READ_TENANTS);
  if ('status' in cls) return cls;
  return json(200, [...req.db.tenantsOf(cls.class)].map(([name, status]) => ({ activityStatus: status, name })));
}

/** POST adds tenants (existing ones are left as they are), PUT changes their status; both echo the request. */
function writeTenants(req: ApiRequest, operation: 'ADD' | 'UPDATE'): Reply {
  const bound = bindBody(req, 'body', '[]*models.Tenant', 'array');
  if ('reply' in bound) return bound.reply;
  const items = (bound.value as Json[]).map((item) => (isObject(item) ? item : {}));
  const badStatus = items.find((item) => item.activityStatus !== undefined && !TENANT_STATUS_ENUM.includes(String(item.activityStatus)));
  if (badStatus) return frameworkError(606, `activityStatus in body should be one of [${TENANT_STATUS_ENUM.join(' ')}]`);
  const names = items.map((item) => (typeof item.name === 'string' ? item.name : ''));
  const statuses = items.map((item) => (typeof item.activityStatus === 'string' ? item.activityStatus : ''));
  const problem = tenantListProblem(names, statuses, operation, req.config.modules);
  if (problem) return handlerError(422, problem);
  const prefix = `updating schema: TYPE_${operation}_TENANT: `;
  const cls = tenantClass(req, `${prefix}class not found`, prefix);
  if ('status' in cls) return cls;
  const tenants = req.db.tenantsOf(cls.class);
  // A status change of tenants not there fails for those, after the others changed.
  const missing: string[] = [];
  const echo = items.map((item, i): JsonObject => {
    const status = tenantStatus(item.activityStatus);
    const name = names[i]!;
    if (operation === 'ADD' && !tenants.has(name)) tenants.set(name, status ?? 'HOT');
    if (operation === 'UPDATE' && !tenants.has(name)) missing.push(`shard not found: ${name}`);
    else if (operation === 'UPDATE' && status) tenants.set(name, status);
    return status ? { activityStatus: status, name } : { name };
  });
  if (missing.length > 0) return handlerError(422, `${prefix}${missing.join('; ')}`);
  return json(200, echo);
}

function deleteTenants(req: ApiRequest): Reply {
  const bound = bindBody(req, 'tenants', '[]string', 'array');
  if ('reply' in bound) return bound.reply;
  const names = bound.value as Json[];
  const empty_at = names.findIndex((name) => name === '');
  if (empty_at >= 0) return handlerError(422, `empty tenant name at index ${empty_at}`);
  const cls = tenantClass(req, 'updating schema: TYPE_DELETE_TENANT: class not found', 'updating schema: TYPE_DELETE_TENANT: ');
  if ('status' in cls) return cls;
  // A tenant that is not there is passed over.
  for (const name of names) {
    if (typeof name !== 'string') continue;
    req.db.deleteTenant(cls.class, name);
  }
  return empty(200);
}

// ---- graphql, meta ----

function graphql(req: ApiRequest): Reply {
  const bound = bindBody(req, 'body', 'models.GraphQLQuery');
  if ('reply' in bound) return bound.reply;
  const out = runGraphql(req.db, bound.value, vectorizerContext(req));
  return json(out.status, out.body);
}

function meta(req: ApiRequest): Reply {
  const modules: JsonObject = {};
  for (const name of [...req.config.modules].sort()) modules[name] = { name, documentationHref: 'https://weaviate.io/developers/weaviate' };
  return json(200, { grpcMaxMessageSize: 104858000, hostname: 'http://[::]:8080', modules, version: SERVER_VERSION });
}

/**
 * The caller as a server without access control states it: the user of its key (the n-th key's user is
 * `user-n`, as the real server is set up in the tests) and no roles. An anonymous caller is no user. A
 * sandbox without keys takes any key, as on every path, from a user it has no name for.
 */
function ownInfo(req: ApiRequest): Reply {
  const auth = String(req.headers.authorization ?? '');
  const token = auth.startsWith('Bearer ') ? auth.slice(7) : (req.query.get('access_token') ?? undefined);
  if (token === undefined) return empty(401);
  const index = req.config.apiKeys.indexOf(token);
  return json(200, { groups: null, roles: null, username: index < 0 ? '' : `user-${index + 1}` });
}

function root(): Reply {
  return json(200, {
    links: [
      { href: '/v1/meta', name: 'Meta information about this instance/cluster' },
      { href: '/v1/schema', name: 'view complete schema' },
      { href: '/v1/objects', name: 'list objects' },
      { href: '/v1/graphql', name: 'GraphQL' },
    ],
  });
}

const ready: Handler = () => empty(200);

/** The sandbox keeps no aliases (creating one is for the real server): its list is always empty. */
const listAliases: Handler = () => json(200, { aliases: [] });

const ROUTES: Route[] = [
  route('/v1', { GET: root }, true),
  route('/v1/.well-known/live', { GET: ready }, true),
  route('/v1/.well-known/ready', { GET: ready }, true),
  route('/v1/meta', { GET: meta }),
  route('/v1/aliases', { GET: listAliases }),
  route('/v1/users/own-info', { GET: ownInfo }),
  route('/v1/schema', { GET: getSchema, POST: createClass }),
  route('/v1/schema/{className}', { GET: getClass, DELETE: deleteClass }),
  route('/v1/schema/{className}/tenants', {
    GET: getTenants,
    POST: (req) => writeTenants(req, 'ADD'),
    PUT: (req) => writeTenants(req, 'UPDATE'),
    DELETE: deleteTenants,
  }),
  route('/v1/objects', { GET: listObjects, POST: createObject }),
  route('/v1/objects/{className}/{id}', {
    GET: getObject, HEAD: headObject, PUT: replaceObject, PATCH: mergeObject, DELETE: deleteObject,
  }),
  route('/v1/objects/{className}/{id}/references/{propertyName}', { PUT: replaceReferences }),
  route('/v1/batch/objects', { POST: batchObjects }),
  route('/v1/graphql', { POST: graphql }),
];
