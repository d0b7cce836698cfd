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
 * Differences the sandbox keeps: `when` picks the requests (with both replies) it covers; those are not
 * compared. A sequence goes on after one, so a listed difference must not change what is stored.
 */
const KNOWN_DIFFERENCES: { when: (request: GeneratedRequest, sandbox: Reply, real: Reply) => boolean; reason: string }[] = [
  {
    when: (request) => request.kind === 'meta',
    reason: 'the real server names the address it listens on and every module it was built with; the sandbox has two text2vec modules',
  },
];

const cleanup = new Cleanup();
let sandbox: Sandbox;
let real: WeaviateServer;
const sequences = generateSequences(SEED, REQUESTS);
/** Requests each side answered with 200, to tell that the sequences reach past the refusals. */
const succeeded = { sandbox: 0, real: 0, sent: 0 };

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
      if (fromSandbox.status === 200) succeeded.sandbox++;
      if (fromReal.status === 200) succeeded.real++;
      if (KNOWN_DIFFERENCES.some((k) => k.when(request, fromSandbox, fromReal))) continue;
      // The first difference ends the sequence: what follows it may differ only because of it.
      const step = { seed, step: i, kind: request.kind, method: request.method, path: request.path, body: JSON.stringify(request.body) };
      expect({ ...step, ...fromSandbox }).toEqual({ ...step, ...fromReal });
    }
  });

  test('the sequences were sent and mostly succeeded on the real server', () => {
    expect(succeeded.sent).toBeGreaterThanOrEqual(REQUESTS);
    expect(succeeded.real).toBeGreaterThan(succeeded.sent / 2);
  });
});
