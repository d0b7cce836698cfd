// Object properties: validation against the schema, auto-schema, and the JSON forms of stored objects.

import { goTypeName, sortKeysDeep } from './gojson.js';
import type { ClassDef, Database, Json, JsonObject, PropertyDef, StoredObject } from './model.js';
import { autoSchemaProperty, lowerFirst } from './schema.js';
import { formatFloat32 } from './search.js';

export const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
// RFC 3339 as Go's time.Parse accepts it: date, time, optional fraction, Z or offset.
const RFC3339 = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

export class PropertyError extends Error {}

function isObject(v: unknown): v is JsonObject {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function isDate(v: unknown): v is string {
  return typeof v === 'string' && RFC3339.test(v) && !Number.isNaN(Date.parse(v));
}

/** The data type auto-schema gives to a value it has not seen before. */
function inferType(value: Json): string {
  if (typeof value === 'string') return isDate(value) ? 'date' : UUID.test(value) ? 'uuid' : 'text';
  if (typeof value === 'number') return 'number';
  if (typeof value === 'boolean') return 'boolean';
  if (Array.isArray(value)) {
    const first = value.find((v) => v !== null);
    if (first === undefined) return 'text[]';
    const inner = inferType(first);
    return inner === 'object' ? 'object[]' : `${inner}[]`;
  }
  if (isObject(value)) {
    if (typeof value.latitude === 'number' && typeof value.longitude === 'number' && Object.keys(value).length === 2) return 'geoCoordinates';
    if (typeof value.input === 'string' && Object.keys(value).every((k) => k === 'input' || k === 'defaultCountry')) return 'phoneNumber';
    return 'object';
  }
  return 'text';
}

/** Nested property definitions inferred from an object value (or the objects of a list). */
function inferNested(value: Json): PropertyDef[] {
  const sample = Array.isArray(value) ? value.filter(isObject) : isObject(value) ? [value] : [];
  const props: PropertyDef[] = [];
  for (const obj of sample) {
    for (const [key, v] of Object.entries(obj)) {
      const name = lowerFirst(key);
      if (v === null || props.some((p) => p.name === name)) continue;
      props.push(inferredNestedProperty(name, v));
    }
  }
  return props;
}

function inferredNestedProperty(name: string, v: Json): PropertyDef {
  const type = inferType(v);
  const isText = type === 'text' || type === 'text[]';
  const prop: PropertyDef = { name, dataType: [type], indexFilterable: true, indexRangeFilters: false, indexSearchable: isText };
  if (isText) prop.tokenization = 'word';
  if (type === 'object' || type === 'object[]') prop.nestedProperties = inferNested(v);
  return prop;
}

interface Ctx {
  className: string;
  /** Whether unknown properties may be added to the schema. */
  autoSchema: boolean;
}

function typeError(kind: string, prop: string, ctx: Ctx, detail: string): PropertyError {
  return new PropertyError(`invalid ${kind} property '${prop}' on class '${ctx.className}': ${detail}`);
}

/** Checks one value against its property's type and returns the stored form. */
function checkValue(prop: PropertyDef, value: Json, ctx: Ctx): Json {
  const type = prop.dataType[0]!;
  const name = prop.name;
  const list = (kind: string, each: (v: Json) => Json): Json => {
    if (!Array.isArray(value)) throw typeError(kind, name, ctx, `not an array, but ${goTypeName(value)}`);
    return value.map(each);
  };
  switch (type) {
    case 'text':
      if (typeof value !== 'string') throw typeError('text', name, ctx, `not a string, but ${goTypeName(value)}`);
      return value;
    case 'int':
      return checkInt(value, name, ctx);
    case 'number':
      if (typeof value !== 'number') throw typeError('number', name, ctx, `requires a float, the given value is '${String(value)}'`);
      return value;
    case 'boolean':
      if (typeof value !== 'boolean') throw typeError('boolean', name, ctx, `not a bool, but ${goTypeName(value)}`);
      return value;
    case 'date':
      if (!isDate(value)) {
        throw typeError('date', name, ctx, `requires a string with a RFC3339 formatted date, but the given value is '${String(value)}'`);
      }
      return value;
    case 'uuid':
      if (typeof value !== 'string' || !UUID.test(value)) throw typeError('uuid', name, ctx, `requires a string, but the given value is '${String(value)}'`);
      return value.toLowerCase();
    case 'blob':
      if (typeof value !== 'string') throw typeError('blob', name, ctx, `not a string, but ${goTypeName(value)}`);
      return value;
    case 'text[]':
      return list('text array', (v) => {
        if (typeof v !== 'string') throw typeError('text array', name, ctx, `not a string, but ${goTypeName(v)}`);
        return v;
      });
    case 'int[]':
      return list('integer array', (v) => checkInt(v, name, ctx));
    case 'number[]':
      return list('number array', (v) => {
        if (typeof v !== 'number') throw typeError('number array', name, ctx, `requires a float, the given value is '${String(v)}'`);
        return v;
      });
    case 'boolean[]':
      return list('boolean array', (v) => {
        if (typeof v !== 'boolean') throw typeError('boolean array', name, ctx, `not a bool, but ${goTypeName(v)}`);
        return v;
      });
    case 'date[]':
      return list('date array', (v) => {
        if (!isDate(v)) throw typeError('date array', name, ctx, `requires a string with a RFC3339 formatted date, but the given value is '${String(v)}'`);
        return v;
      });
    case 'uuid[]':
      return list('uuid array', (v) => {
        if (typeof v !== 'string' || !UUID.test(v)) throw typeError('uuid array', name, ctx, `requires a string, but the given value is '${String(v)}'`);
        return v.toLowerCase();
      });
    case 'geoCoordinates':
      if (!isObject(value) || typeof value.latitude !== 'number' || typeof value.longitude !== 'number') {
        throw typeError('geoCoordinates', name, ctx, 'requires latitude and longitude as numbers');
      }
      return { latitude: value.latitude, longitude: value.longitude };
    case 'phoneNumber':
      if (!isObject(value) || typeof value.input !== 'string') throw typeError('phoneNumber', name, ctx, 'requires an object with an input string');
      return value;
    case 'object':
      if (!isObject(value)) throw typeError('object', name, ctx, `not an object, but ${goTypeName(value)}`);
      return checkNested(prop, value, ctx);
    case 'object[]':
      return list('object array', (v) => {
        if (!isObject(v)) throw typeError('object array', name, ctx, `not an object, but ${goTypeName(v)}`);
        return checkNested(prop, v, ctx);
      });
    default:
      // A reference: a list of beacons.
      if (!Array.isArray(value) || !value.every((v) => isObject(v) && typeof v.beacon === 'string')) {
        throw new PropertyError(`invalid cref: reference property '${name}' on class '${ctx.className}' must be a list of beacons`);
      }
      return value;
  }
}

function checkInt(value: Json, name: string, ctx: Ctx): Json {
  if (typeof value === 'number') {
    if (!Number.isInteger(value)) throw typeError('integer', name, ctx, `the JSON number '${value}' could not be converted to an int`);
    return value;
  }
  throw typeError('integer', name, ctx, `requires an integer, the given value is '${String(value)}'`);
}

/** Nested objects: known members are checked; unknown ones are added to the nested schema under auto-schema. */
function checkNested(prop: PropertyDef, value: JsonObject, ctx: Ctx): JsonObject {
  const nested = (prop.nestedProperties ??= []);
  const out: JsonObject = {};
  for (const [key, v] of Object.entries(value)) {
    if (v === null) continue;
    let sub = nested.find((p) => p.name === key);
    if (!sub) {
      if (!ctx.autoSchema) {
        throw new PropertyError(`invalid object property '${prop.name}' on class '${ctx.className}': unknown nested property '${key}'`);
      }
      sub = inferredNestedProperty(key, v);
      nested.push(sub);
    }
    out[key] = checkValue(sub, v, ctx);
  }
  return out;
}

/**
 * Validates an object's properties against its class and returns their stored form.
 * Under auto-schema, unknown properties are added to the class first.
 */
export function checkProperties(db: Database, cls: ClassDef, raw: unknown, autoSchema: boolean): JsonObject {
  if (raw === undefined || raw === null) return {};
  if (!isObject(raw)) throw new PropertyError(`invalid properties on class '${cls.class}': not an object, but ${goTypeName(raw)}`);
  const ctx: Ctx = { className: cls.class, autoSchema };
  const out: JsonObject = {};
  for (const [key, value] of Object.entries(raw)) {
    const name = lowerFirst(key);
    if (value === null) continue; // nulls are not stored
    let prop = cls.properties?.find((p) => p.name === name);
    if (!prop) {
      if (!autoSchema) {
        throw new PropertyError(
          `no such prop with name '${name}' found in class '${cls.class}' in the schema. Check your schema files for which properties in this class are available`,
        );
      }
      const type = inferType(value);
      prop = autoSchemaProperty(db, cls, name, [type], type === 'object' || type === 'object[]' ? inferNested(value) : undefined);
      (cls.properties ??= []).push(prop);
    }
    out[name] = checkValue(prop, value, ctx);
  }
  return out;
}

/**
 * A stored object as GET /v1/objects shows it: with the (unused) vector weights, always null. A listing
 * leaves out the tenant; a single object shows it.
 */
export function storedObjectJson(obj: StoredObject, includeVector: boolean, withTenant = true): JsonObject {
  const { vectors, ...out } = objectJson(obj, includeVector, withTenant);
  out.properties = withApiLinks(out.properties as JsonObject);
  out.vectorWeights = null;
  if (vectors !== undefined) out.vectors = vectors;
  return out;
}

/** A reference read back carries the address of the object its beacon names (`href`), as the real server adds it. */
function withApiLinks(properties: JsonObject): JsonObject {
  const out: JsonObject = {};
  for (const [name, value] of Object.entries(properties)) {
    const refs = Array.isArray(value) && value.length > 0 && value.every((v) => isObject(v) && typeof v.beacon === 'string');
    out[name] = refs ? (value as JsonObject[]).map((ref) => ({ ...ref, href: apiLink(ref.beacon as string) })) : value;
  }
  return out;
}

/** What a beacon names after its host: weaviate://localhost/{Class}/{id} → {Class}/{id} ({id} in old beacons). */
export const beaconPath = (beacon: string): string => beacon.replace(/^weaviate:\/\/[^/]*\//, '');

/** A beacon's object's address: /v1/objects/{Class}/{id}, or /v1/objects/{id} without a class. */
const apiLink = (beacon: string): string => `/v1/objects/${beaconPath(beacon)}`;

/** The object as a create or batch reply shows it (members in byte order). */
export function objectJson(obj: StoredObject, includeVector: boolean, withTenant = true): JsonObject {
  const out: JsonObject = {
    class: obj.class,
    creationTimeUnix: obj.creationTimeUnix,
    id: obj.id,
    lastUpdateTimeUnix: obj.lastUpdateTimeUnix,
    properties: sortKeysDeep(obj.properties),
  };
  if (withTenant && obj.tenant !== undefined) out.tenant = obj.tenant;
  if (includeVector && obj.vector) out.vector = obj.vector;
  if (includeVector && obj.vectors) {
    // Vectors are float32 on the server and printed as such.
    const vectors = Object.entries(obj.vectors).map(([name, v]) => [name, v.map((x) => Number(formatFloat32(x)))]);
    out.vectors = sortKeysDeep(Object.fromEntries(vectors));
  }
  return out;
}
