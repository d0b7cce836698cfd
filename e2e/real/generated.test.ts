// Generated side by side: seeded request sequences (generator.ts) sent to the sandbox and to the newest
// real Weaviate server, each sequence from empty databases, and each pair of replies compared: the status,
// the messages (REST `error` and GraphQL `errors`, with ids, dates and the parts without a defined order
// normalised) and the shape of the rest (members, kinds of values, lengths of lists). A difference the
// sandbox keeps is listed in KNOWN_DIFFERENCES with its reason.
//
// `make test` runs a fixed seed; any other by hand:
//   KESTRIN_GENERATED_SEED=7 KESTRIN_GENERATED_REQUESTS=2000 npx vitest run --config e2e/real/vitest.config.ts e2e/real/generated.test.ts
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startSandbox, type Sandbox } from '../../sandbox/src/server.js';
import { call } from '../../sandbox/src/test-client.js';
import { Cleanup } from '../harness.js';
import { replyOf, type Reply } from './compare.js';
import { generateSequences, type GeneratedRequest } from './generator.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const SEED = Number(process.env.KESTRIN_GENERATED_SEED ?? 20261215);
const REQUESTS = Number(process.env.KESTRIN_GENERATED_REQUESTS ?? 600);

/**
 * Differences the sandbox keeps: `when` picks the requests (with both replies) it covers, the first that does
 * counts. Those are compared after `apply` (both replies), or not at all without it. A sequence goes on after
 * one, so a listed difference must not change what is stored.
 */
const KNOWN_DIFFERENCES: { when: (request: GeneratedRequest, sandbox: Reply, real: Reply) => boolean; apply?: (reply: Reply) => Reply; reason: string }[] = [
  {
    when: (request) => request.kind === 'meta',
    reason: 'the real server names the address it listens on and every module it was built with; the sandbox has two text2vec modules',
  },
  {
    when: (request, sandbox, real) => request.kind === 'get hybrid' && sandbox.messages.length === 1 && real.messages.length === 1,
    reason:
      'a hybrid search runs its keyword and its vector search at once, and the real server reports the failure of whichever ' +
      'fails first (e.g. a missing tenant or a missing vectorizer): only that both failed is compared',
  },
  {
    when: (_request, sandbox, real) => [sandbox, real].every((reply) => reply.messages.some((m) => m.includes("vector lengths don't match"))),
    reason:
      'the real server words a query vector of the wrong length by the way its index took (a scan, the HNSW entry point, a ' +
      'filtered search), which depends on the state of the index: only that both refused it is compared',
  },
  {
    when: (request) => request.kind === 'get none' && /where:/.test(query(request)) && !/sort:/.test(query(request)),
    apply: ({ status, messages, shape, distances }) => ({ status, messages, shape: resultCount(shape), distances }),
    reason:
      'a filtered page without sort holds the matches in the order of the real server\'s internal document numbers, ' +
      'which a batch hands out in parallel and a limited search takes in an order of its own; the sandbox keeps the order ' +
      'of storing: the number of matches on the page is compared',
  },
  {
    when: (request) => request.kind === 'get none' && /where:/.test(query(request)) && /sort:/.test(query(request)),
    apply: ({ status, messages }) => ({ status, messages, shape: null, distances: [] }),
    reason:
      'with a filter and a sort, the real server\'s page leaves out some matches (seen: objects without a value of the sort ' +
      'property, and matches of a text range filter that sort first), which the sandbox shows: the status and messages are compared',
  },
  {
    when: (request) => request.kind === 'get bm25' || request.kind === 'get hybrid',
    apply: ({ status, messages, shape }) => ({ status, messages, shape: resultCount(shape), distances: [] }),
    reason:
      'the sandbox scores BM25 otherwise than the real server (its block-max scoring gives other per-term scores, e.g. 3.71 ' +
      'against 1.78 for the same object), so keyword and hybrid results of close scores may come in another order and hybrid ' +
      'scores differ: the number of results is compared',
  },
  {
    when: (request) => /^get near/.test(request.kind),
    apply: ({ status, messages, shape, distances }) => ({ status, messages, shape: resultCount(shape), distances }),
    reason:
      'results of equal distance come in no defined order, so a page that ends inside such a run may hold other objects ' +
      'of that distance, even where the page shows no tie: the number of results and their distances are compared',
  },
];

const query = (request: GeneratedRequest): string => String((request.body as { query?: unknown } | undefined)?.query ?? '');
/** The number of results of each class of a GraphQL Get reply's shape. */
function resultCount(shape: unknown): unknown {
  const get = (shape as { data?: { Get?: Record<string, unknown> } } | null)?.data?.Get;
  if (!get) return shape;
  return { ...(shape as object), data: { Get: Object.fromEntries(Object.entries(get).map(([k, v]) => [k, Array.isArray(v) ? v.length : v])) } };
}

const cleanup = new Cleanup();
let sandbox: Sandbox;
let real: WeaviateServer;
const sequences = generateSequences(SEED, REQUESTS);
/** Requests sent, and those the real server answered with 200: the sequences must reach past the refusals. */
const succeeded = { real: 0, sent: 0 };

beforeAll(async () => {
  sandbox = cleanup.add(await startSandbox({ port: 0 }));
  real = await startRealServer(cleanup);
});
afterAll(() => cleanup.run());

describe(`generated request sequences (seed ${SEED}, ${REQUESTS} requests or more): the sandbox answers like the real server`, () => {
  test.each(sequences.map((s) => [s.seed, s] as const))('sequence %i', async (_seed, { seed, requests }) => {
    await call(sandbox.url, 'POST', '/__sandbox/reset', { body: { demo: false } });
    await dropAllCollections(real.url);
    const ids = { sandbox: new Map<string, string>(), real: new Map<string, string>() };
    for (const [i, request] of requests.entries()) {
      const send = (url: string) => call(url, request.method, request.path, { body: request.body });
      const fromSandbox = replyOf(await send(sandbox.url), ids.sandbox);
      const fromReal = replyOf(await send(real.url), ids.real);
      succeeded.sent++;
      if (fromReal.status === 200) succeeded.real++;
      const known = KNOWN_DIFFERENCES.find((k) => k.when(request, fromSandbox, fromReal));
      if (known && !known.apply) continue;
      // The first difference ends the sequence: what follows it may differ only because of it.
      const step = { seed, step: i, kind: request.kind, method: request.method, path: request.path, body: JSON.stringify(request.body) };
      const compared = (reply: Reply) => ({ ...step, ...(known?.apply ? known.apply(reply) : reply) });
      expect(compared(fromSandbox)).toEqual(compared(fromReal));
    }
  });

  test('the sequences were sent and mostly succeeded on the real server', () => {
    expect(sequences.reduce((n, s) => n + s.requests.length, 0)).toBeGreaterThanOrEqual(REQUESTS);
    expect(succeeded.real).toBeGreaterThan(succeeded.sent / 2);
  });
});
