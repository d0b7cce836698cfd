// JSON as the workbench shows it: one reader that keeps the member order of the text, and one writer
// that every JSON display and editor uses (pretty: two-space indentation, one member or element per line;
// compact: no blanks). Numbers are written in the shortest form that reads back to the same double.
//
// JavaScript objects enumerate integer-like member names ("0", "17") first, in numeric order, whatever
// order the text had. The reader therefore notes the member order of every object in which that order
// differs from the enumeration order, and the writer follows the notes. Everything else is the platform's
// own reader and writer, which are fast.

/** Member orders noted by the reader, for objects whose enumeration order differs from the text. */
const member_orders = new WeakMap<object, readonly string[]>();
/**
 * Whether the reader has noted any order since the page started. Until it has, the platform's writer
 * gives exactly the text this module's writer would give, so it is used instead.
 */
let noted_orders = false;

/** A text in which an integer-like member name may occur: as written, or with an escaped digit. */
const MAY_HOLD_INTEGER_NAME = /"(?:0|[1-9][0-9]*)"\s*:|\\u003[0-9]/i;
const INTEGER_NAME = /^(?:0|[1-9][0-9]*)$/;

/** The longest text the writer builds (characters); beyond it the pretty form falls back to the compact one. */
export const MAX_TEXT_LENGTH = 2 ** 28;

/**
 * Reads a JSON text. Fails with the platform reader's own message when the text is not JSON.
 * Object members keep the order of the text (see `member_names`).
 */
export function read_json(text: string): unknown {
  const value: unknown = JSON.parse(text);
  if (!MAY_HOLD_INTEGER_NAME.test(text)) return value;
  return read_keeping_order(text);
}

/** The member names of an object in the order the writer uses: the order read, else enumeration order. */
export function member_names(object: object): string[] {
  const noted = member_orders.get(object);
  const names = Object.keys(object);
  if (!noted) return names;
  // The object may have changed since it was read: drop names it lost, append names it gained.
  const kept = noted.filter((name) => Object.hasOwn(object, name));
  if (kept.length === names.length) return kept;
  const known = new Set(kept);
  return [...kept, ...names.filter((name) => !known.has(name))];
}

/** The indented form of a JSON value: two-space indentation, no line feed at the end. */
export function pretty_json(value: unknown): string {
  if (!noted_orders) {
    try {
      return JSON.stringify(value, null, 2) ?? 'null';
    } catch {
      // Too deeply nested for the platform's recursive writer, or too long: the writer below copes.
    }
  }
  return write_json(value, '  ') ?? compact_json(value);
}

/** The compact form of a JSON value, without blanks. */
export function compact_json(value: unknown): string {
  if (!noted_orders) {
    try {
      return JSON.stringify(value) ?? 'null';
    } catch {
      // As in pretty_json.
    }
  }
  return write_json(value, '', Number.POSITIVE_INFINITY) ?? '';
}

type Frame =
  | { kind: 'array'; items: readonly unknown[]; next: number; depth: number }
  | { kind: 'object'; object: Record<string, unknown>; names: string[]; next: number; wrote: boolean; depth: number };

/** The text of a value that is not a container; undefined for values JSON cannot hold (functions, undefined). */
function scalar_text(value: unknown): string | undefined {
  switch (typeof value) {
    case 'string':
      return JSON.stringify(value);
    case 'number':
      return Number.isFinite(value) ? String(value) : 'null';
    case 'boolean':
      return value ? 'true' : 'false';
    case 'bigint':
      return value.toString();
    case 'object':
      return value === null ? 'null' : undefined;
    default:
      return undefined;
  }
}

const is_container = (value: unknown): value is object => typeof value === 'object' && value !== null;

/** Whether a member's value is written (JSON leaves out members holding undefined or a function). */
function is_written(value: unknown): boolean {
  const type = typeof value;
  return type === 'string' || type === 'number' || type === 'boolean' || type === 'object' || type === 'bigint';
}

/**
 * The writer behind both forms, without recursion, so that no nesting depth overflows the stack.
 * `indent` is the indentation of one level ('' for the compact form). Returns null when the text
 * would grow beyond `max_length` characters. A container that holds itself is written as null.
 */
export function write_json(value: unknown, indent: string, max_length = MAX_TEXT_LENGTH): string | null {
  const pretty = indent !== '';
  const colon = pretty ? ': ' : ':';
  const parts: string[] = [];
  let length = 0;
  const emit = (text: string): boolean => {
    parts.push(text);
    length += text.length;
    return length <= max_length;
  };
  const break_line = (depth: number): string => (pretty ? '\n' + indent.repeat(depth) : '');
  const open = new Set<object>();
  const stack: Frame[] = [];

  // Writes a value at `depth`: a scalar at once, a container by opening it and pushing its frame.
  const start = (item: unknown, depth: number): boolean => {
    const text = scalar_text(item);
    if (text !== undefined || !is_container(item)) return emit(text ?? 'null');
    if (open.has(item)) return emit('null');
    if (Array.isArray(item)) {
      if (item.length === 0) return emit('[]');
      open.add(item);
      stack.push({ kind: 'array', items: item, next: 0, depth });
      return emit('[');
    }
    const object = item as Record<string, unknown>;
    const names = member_names(object).filter((name) => is_written(object[name]));
    if (names.length === 0) return emit('{}');
    open.add(item);
    stack.push({ kind: 'object', object, names, next: 0, wrote: false, depth });
    return emit('{');
  };

  if (!start(value, 0)) return null;
  while (stack.length > 0) {
    const frame = stack[stack.length - 1]!;
    const inner = frame.depth + 1;
    if (frame.kind === 'array') {
      if (frame.next === frame.items.length) {
        stack.pop();
        open.delete(frame.items);
        if (!emit(break_line(frame.depth) + ']')) return null;
        continue;
      }
      const index = frame.next++;
      if (!emit((index > 0 ? ',' : '') + break_line(inner))) return null;
      if (!start(frame.items[index], inner)) return null;
    } else {
      if (frame.next === frame.names.length) {
        stack.pop();
        open.delete(frame.object);
        if (!emit(break_line(frame.depth) + '}')) return null;
        continue;
      }
      const name = frame.names[frame.next++]!;
      if (!emit((frame.wrote ? ',' : '') + break_line(inner) + JSON.stringify(name) + colon)) return null;
      frame.wrote = true;
      if (!start(frame.object[name], inner)) return null;
    }
  }
  try {
    return parts.join('');
  } catch {
    // Longer than the platform's longest string.
    return null;
  }
}

type ReadFrame =
  | { kind: 'array'; array: unknown[] }
  | { kind: 'object'; object: Record<string, unknown>; names: string[]; name: string };

const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;

/**
 * Reads a text that the platform's reader has already accepted, noting the member order of objects
 * whose enumeration order differs from it. Values are the platform reader's: the last of repeated
 * names wins, in the place of the first; "__proto__" is an ordinary member.
 */
function read_keeping_order(text: string): unknown {
  let at = 0;
  const skip_blanks = () => {
    for (;;) {
      const c = text.charCodeAt(at);
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) at++;
      else return;
    }
  };
  const read_string = (): string => {
    let end = at + 1;
    let escaped = false;
    for (;;) {
      const c = text.charCodeAt(end);
      if (c === 0x22) break;
      if (c === 0x5c) {
        escaped = true;
        end += 2;
      } else end++;
    }
    const value = escaped ? (JSON.parse(text.slice(at, end + 1)) as string) : text.slice(at + 1, end);
    at = end + 1;
    return value;
  };
  const read_name = (): string => {
    skip_blanks();
    const name = read_string();
    skip_blanks();
    at++; // the colon
    return name;
  };
  const finish_object = (frame: Extract<ReadFrame, { kind: 'object' }>) => {
    const names = frame.names;
    if (!names.some((name) => INTEGER_NAME.test(name))) return;
    const enumerated = Object.keys(frame.object);
    if (enumerated.every((name, i) => name === names[i])) return;
    member_orders.set(frame.object, names);
    noted_orders = true;
  };

  const stack: ReadFrame[] = [];
  for (;;) {
    // Read one value; a container with members pushes its frame and goes on with its first member.
    skip_blanks();
    let value: unknown;
    const c = text[at];
    if (c === '{') {
      at++;
      skip_blanks();
      if (text[at] === '}') {
        at++;
        value = {};
      } else {
        stack.push({ kind: 'object', object: {}, names: [], name: read_name() });
        continue;
      }
    } else if (c === '[') {
      at++;
      skip_blanks();
      if (text[at] === ']') {
        at++;
        value = [];
      } else {
        stack.push({ kind: 'array', array: [] });
        continue;
      }
    } else if (c === '"') {
      value = read_string();
    } else if (c === 't') {
      at += 4;
      value = true;
    } else if (c === 'f') {
      at += 5;
      value = false;
    } else if (c === 'n') {
      at += 4;
      value = null;
    } else {
      NUMBER.lastIndex = at;
      const match = NUMBER.exec(text)![0];
      at += match.length;
      value = Number(match);
    }

    // Hand the value to its container; close every container that ends here.
    for (;;) {
      const frame = stack[stack.length - 1];
      if (!frame) return value;
      if (frame.kind === 'array') {
        frame.array.push(value);
      } else {
        if (!Object.hasOwn(frame.object, frame.name)) frame.names.push(frame.name);
        if (frame.name === '__proto__') {
          Object.defineProperty(frame.object, frame.name, { value, writable: true, enumerable: true, configurable: true });
        } else {
          frame.object[frame.name] = value;
        }
      }
      skip_blanks();
      const next = text[at++];
      if (next === ',') {
        if (frame.kind === 'object') frame.name = read_name();
        break;
      }
      stack.pop();
      if (frame.kind === 'object') {
        finish_object(frame);
        value = frame.object;
      } else {
        value = frame.array;
      }
    }
  }
}
