// How the real-server suites compare a reply of the sandbox with one of the real server: the parts that
// differ by nature (generated ids, times, scores) replaced, and the parts without a defined order sorted.
import type { Answer } from '../../sandbox/src/test-client.js';

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi;
const TIME_KEYS = new Set(['creationTimeUnix', 'lastUpdateTimeUnix']);
const SCORE_KEYS = new Set(['score', 'distance', 'certainty', 'explainScore']);

/** A list or object with the parts the real server answers in no defined order put into one order (one level). */
function inOrder(value: object): unknown {
  if (Array.isArray(value)) {
    // A tenant list.
    const tenants = value.length > 0 && value.every((v) => typeof v === 'object' && v !== null && 'name' in v && !('class' in v));
    return tenants ? [...(value as { name: string }[])].sort((x, y) => x.name.localeCompare(y.name)) : value;
  }
  const members = value as Record<string, unknown>;
  // The classes of a schema.
  if (!Array.isArray(members.classes)) return value;
  return { ...members, classes: [...(members.classes as { class?: string }[])].sort((x, y) => String(x.class).localeCompare(String(y.class))) };
}

/**
 * Replaces generated ids (numbered by first appearance; `fixed` ones stay), times, scores and auto-schema
 * dates, and puts the parts the real server answers in no defined order into one order.
 */
export function normalise(value: unknown, ids: Map<string, string>, fixed: ReadonlySet<string> = new Set()): unknown {
  if (typeof value === 'string') {
    return value
      .replace(UUID, (id) => {
        const lower = id.toLowerCase();
        if (fixed.has(lower)) return lower;
        if (!ids.has(lower)) ids.set(lower, `<id ${ids.size + 1}>`);
        return ids.get(lower)!;
      })
      .replace(/(auto-schema feature on ).*$/, '$1<date>')
      // Shard names are random; the clauses of a filter are searched in parallel, the first to fail is reported.
      .replace(/(local shard object search \w+?_)[A-Za-z0-9]+/g, '$1<shard>')
      .replace(/\bshard (\w+?_)?[A-Za-z0-9]+:/g, 'shard $1<shard>:')
      .replace(/nested clause at pos \d+/g, 'nested clause at pos <n>')
      // The real server lists allowed methods and media types in any order (Go maps), as it does equally close suggestions.
      .replace(/\[([^\]]+)\] are( allowed)?$/, (_, list: string, allowed = '') => {
        const separator = list.includes(',') ? ',' : ' ';
        return `[${list.split(separator).sort().join(separator)}] are${allowed}`;
      })
      .replace(/Did you mean ("[^"]+"(?:(?:, | or |, or )"[^"]+")*)\?/, (_, names: string) => `Did you mean ${names.split(/, or |, | or /).sort().join(' or ')}?`);
  }
  if (Array.isArray(value)) return (inOrder(value) as unknown[]).map((v) => normalise(v, ids, fixed));
  if (value !== null && typeof value === 'object') {
    const members = inOrder(value) as Record<string, unknown>;
    return Object.fromEntries(
      Object.entries(members).map(([k, v]) => {
        if (TIME_KEYS.has(k) && v !== null) return [k, '<time>'];
        // Numbers, and the score strings of keyword and hybrid searches ("distance" also names a metric).
        if (SCORE_KEYS.has(k) && (typeof v === 'number' || (typeof v === 'string' && k !== 'distance'))) return [k, '<score>'];
        return [k, normalise(v, ids, fixed)];
      }),
    );
  }
  return value;
}


/** A reply as the generated suite compares it. */
export interface Reply {
  status: number;
  /** REST and GraphQL error messages, normalised; GraphQL resolves fields in parallel, so they are sorted. */
  messages: string[];
  shape: unknown;
  /** The distances (or hybrid scores) of the results of a GraphQL Get, to four places. */
  distances: number[];
}

/** A search result's distance, or its score (a text) where a hybrid search gives one. */
function rankOf(value: unknown): number | undefined {
  const additional = (value as { _additional?: { distance?: unknown; score?: unknown } } | null)?._additional;
  if (typeof additional?.distance === 'number') return additional.distance;
  return typeof additional?.score === 'string' ? Number(additional.score) : undefined;
}

/** Members, kinds of values and lengths of lists; messages are compared as text instead. */
export function shapeOf(value: unknown): unknown {
  if (Array.isArray(value)) return (inOrder(value) as unknown[]).map(shapeOf);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(
      Object.entries(inOrder(value) as Record<string, unknown>)
        .filter(([k]) => k !== 'message')
        .sort(([a], [b]) => a.localeCompare(b))
        .map(([k, v]) => [k, shapeOf(v)]),
    );
  }
  return value === null ? null : typeof value;
}

function messagesOf(body: unknown, ids: Map<string, string>): string[] {
  if (body === null || typeof body !== 'object') return [];
  const { error, errors } = body as { error?: { message?: unknown }[]; errors?: { message?: unknown }[] };
  const list = [...(Array.isArray(error) ? error : []), ...(Array.isArray(errors) ? errors : [])];
  return list.map(({ message }) => String(normalise(String(message), ids))).sort();
}

/** The messages of a batch's per-object results, in the order of the objects. */
function batchMessages(body: unknown, ids: Map<string, string>): string[] {
  if (!Array.isArray(body)) return [];
  return body.flatMap((item: { result?: { errors?: { error?: { message?: unknown }[] } } }) =>
    (item.result?.errors?.error ?? []).map(({ message }) => String(normalise(String(message), ids))),
  );
}

function distancesOf(body: unknown): number[] {
  const get = (body as { data?: { Get?: Record<string, unknown> } } | null)?.data?.Get ?? {};
  return Object.values(get).flatMap((rows) => (Array.isArray(rows) ? rows.map(rankOf).filter((d) => d !== undefined).map((d) => Math.round(d * 1e4) / 1e4) : []));
}

export function replyOf(answer: Answer, ids: Map<string, string>): Reply {
  const body = answer.json ?? (answer.text === '' ? undefined : answer.text);
  return { status: answer.status, messages: [...messagesOf(body, ids), ...batchMessages(body, ids)], shape: shapeOf(body), distances: distancesOf(body) };
}
