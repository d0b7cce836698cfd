// JSON as the real server writes and reads it (Go's encoding/json).

import type { Json } from './model.js';

/**
 * Encodes like Go's stream encoder with HTML escaping off: members in the order
 * held, U+2028/U+2029 escaped, one trailing line feed. JavaScript's number form
 * already matches Go's float64 form (shortest round trip, exponent from 1e21).
 */
export function encodeGo(value: unknown): string {
  return JSON.stringify(value).replace(/[\u2028\u2029]/g, (c) => (c === '\u2028' ? '\\u2028' : '\\u2029')) + '\n';
}

/** Copies a JSON value with object members sorted by byte order at every level, as Go encodes maps. */
export function sortKeysDeep<T>(value: T): T {
  if (Array.isArray(value)) return value.map((v) => sortKeysDeep(v)) as T;
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort(compareBytes)) out[key] = sortKeysDeep((value as Record<string, unknown>)[key]);
    return out as T;
  }
  return value;
}

export function compareBytes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Go's quoting of one offending character in a syntax error message. */
function quoteChar(c: string): string {
  if (c === "'") return "'\\''";
  if (c === '"') return "'\"'";
  const q = JSON.stringify(c);
  return "'" + q.slice(1, -1) + "'";
}

/**
 * Parses a request body. On a syntax error the message is the one Go's decoder
 * gives ("invalid character 'x' looking for beginning of value", "unexpected EOF").
 * Only the first value is read, as a stream decoder does; trailing text is ignored.
 */
export function parseGoJson(text: string): { value: Json } | { error: string } {
  let i = 0;
  const n = text.length;
  const ws = () => {
    while (i < n && (text[i] === ' ' || text[i] === '\t' || text[i] === '\n' || text[i] === '\r')) i++;
  };
  class Fail extends Error {}
  const fail = (msg: string): never => {
    throw new Fail(msg);
  };
  const peek = (): string => (i < n ? text[i]! : fail('unexpected EOF'));
  const bad = (context: string): never => fail(`invalid character ${quoteChar(text[i]!)} ${context}`);

  const value = (): void => {
    ws();
    const c = peek();
    if (c === '{') {
      i++;
      ws();
      if (peek() === '}') {
        i++;
        return;
      }
      for (;;) {
        ws();
        if (peek() !== '"') bad('looking for beginning of object key string');
        string();
        ws();
        if (peek() !== ':') bad('after object key');
        i++;
        value();
        ws();
        const d = peek();
        if (d === ',') {
          i++;
          continue;
        }
        if (d === '}') {
          i++;
          return;
        }
        bad('after object key:value pair');
      }
    }
    if (c === '[') {
      i++;
      ws();
      if (peek() === ']') {
        i++;
        return;
      }
      for (;;) {
        value();
        ws();
        const d = peek();
        if (d === ',') {
          i++;
          continue;
        }
        if (d === ']') {
          i++;
          return;
        }
        bad('after array element');
      }
    }
    if (c === '"') return string();
    if (c === '-' || (c >= '0' && c <= '9')) return number();
    for (const lit of ['true', 'false', 'null']) {
      if (c === lit[0]) {
        i++;
        for (let k = 1; k < lit.length; k++, i++) {
          if (i >= n) fail('unexpected EOF');
          if (text[i] !== lit[k]) bad(`in literal ${lit} (expecting ${quoteChar(lit[k]!)})`);
        }
        return;
      }
    }
    bad('looking for beginning of value');
  };
  const string = (): void => {
    i++;
    for (;;) {
      if (i >= n) fail('unexpected EOF');
      const c = text[i]!;
      if (c === '"') {
        i++;
        return;
      }
      if (c < ' ') bad('in string literal');
      if (c === '\\') {
        i++;
        if (i >= n) fail('unexpected EOF');
        const e = text[i]!;
        if (e === 'u') {
          for (let k = 1; k <= 4; k++) {
            if (i + k >= n) fail('unexpected EOF');
            if (!/[0-9a-fA-F]/.test(text[i + k]!)) {
              i += k;
              bad('in \\u hexadecimal character escape');
            }
          }
          i += 5;
          continue;
        }
        if (!'"\\/bfnrt'.includes(e)) bad('in string escape code');
      }
      i++;
    }
  };
  const number = (): void => {
    if (text[i] === '-') {
      i++;
      if (i >= n) fail('unexpected EOF');
      if (!/[0-9]/.test(text[i]!)) bad('in numeric literal');
    }
    if (text[i] === '0') i++;
    else while (i < n && /[0-9]/.test(text[i]!)) i++;
    if (text[i] === '.') {
      i++;
      if (i >= n) fail('unexpected EOF');
      if (!/[0-9]/.test(text[i]!)) bad('after decimal point in numeric literal');
      while (i < n && /[0-9]/.test(text[i]!)) i++;
    }
    if (text[i] === 'e' || text[i] === 'E') {
      i++;
      if (text[i] === '+' || text[i] === '-') i++;
      if (i >= n) fail('unexpected EOF');
      if (!/[0-9]/.test(text[i]!)) bad('in exponent of numeric literal');
      while (i < n && /[0-9]/.test(text[i]!)) i++;
    }
  };

  try {
    value();
  } catch (e) {
    if (e instanceof Fail) return { error: e.message };
    throw e;
  }
  return { value: JSON.parse(text.slice(0, i)) as Json };
}

/** Go's name for the JSON kind of a value, as it appears in "cannot unmarshal X into ..." errors. */
export function jsonKind(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (typeof value === 'object') return 'object';
  if (typeof value === 'boolean') return 'bool';
  return typeof value; // number, string
}

/** Go's name for the type a decoded value has when held as interface{} (with UseNumber). */
export function goTypeName(value: unknown): string {
  if (value === null) return '<nil>';
  if (Array.isArray(value)) return '[]interface {}';
  if (typeof value === 'object') return 'map[string]interface {}';
  if (typeof value === 'boolean') return 'bool';
  if (typeof value === 'number') return 'json.Number';
  return 'string';
}
