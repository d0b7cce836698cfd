// The official JavaScript client, unchanged, against the sandbox: a real client we did not write must work.

import * as client_package from 'weaviate-ts-client';
import type { ConnectionParams, WeaviateClient } from 'weaviate-ts-client';
import { beforeAll, describe, expect, it } from 'vitest';
import { useSandbox } from './test-client.js';

const s = useSandbox({ apiKeys: ['conformance-key'] });

// Run as ESM, the package's default export is the client factory; its types describe the CommonJS build.
const weaviate = (client_package as unknown as { default: { client(params: ConnectionParams): WeaviateClient } }).default;
const { ApiKey } = client_package;

function client() {
  const url = new URL(s.url);
  return weaviate.client({ scheme: 'http', host: url.host, apiKey: new ApiKey('conformance-key') });
}

const ids = ['6f1c2a8e-5b1d-4c1e-9f0e-3b7f2d6a1c44', '0d4b7e3a-8c3e-4b8e-9a4c-2f1e6c1b9a77', '9a6b0000-0000-4000-8000-000000000001'];
const texts = ['robots build cars in the factory', 'a quiet guide to bread and soup', 'robots and robots and more robots'];

describe('weaviate-ts-client against the sandbox', () => {
  beforeAll(async () => {
    await s.call('POST', '/__sandbox/reset', { body: { demo: false } });
  });

  it('creates, reads and deletes a class through the schema API', async () => {
    const created = await client().schema.classCreator().withClass({
      class: 'Scratch', vectorizer: 'none', properties: [{ name: 'note', dataType: ['text'] }],
    }).do();
    expect(created.class).toBe('Scratch');
    expect(created.vectorIndexConfig?.distance).toBe('cosine');
    expect((await client().schema.classGetter().withClassName('Scratch').do()).properties?.[0]?.tokenization).toBe('word');
    expect((await client().schema.getter().do()).classes?.map((c) => c.class)).toContain('Scratch');
    await client().schema.classDeleter().withClassName('Scratch').do();
    expect((await client().schema.getter().do()).classes?.map((c) => c.class)).not.toContain('Scratch');
  });

  it('batches, reads, merges, replaces and deletes objects', async () => {
    await client().schema.classCreator().withClass({
      class: 'Note', vectorizer: 'text2vec-transformers', properties: [{ name: 'text', dataType: ['text'] }, { name: 'rank', dataType: ['int'] }],
    }).do();
    const batch = client().batch.objectsBatcher();
    ids.forEach((id, i) => batch.withObject({ class: 'Note', id, properties: { text: texts[i], rank: i } }));
    const results = await batch.do();
    expect(results.map((r) => r.result?.errors)).toEqual([undefined, undefined, undefined]);

    const got = await client().data.getterById().withClassName('Note').withId(ids[1]!).do();
    expect(got.properties).toEqual({ text: texts[1], rank: 1 });
    await client().data.merger().withClassName('Note').withId(ids[1]!).withProperties({ rank: 7 }).do();
    expect((await client().data.getterById().withClassName('Note').withId(ids[1]!).do()).properties).toEqual({ text: texts[1], rank: 7 });
    await client().data.updater().withClassName('Note').withId(ids[1]!).withProperties({ text: texts[1]!, rank: 1 }).do();
    expect((await client().data.getterById().withClassName('Note').withId(ids[1]!).do()).properties?.rank).toBe(1);
    expect(await client().data.checker().withClassName('Note').withId(ids[1]!).do()).toBe(true);

    const extra = '11111111-1111-4111-8111-111111111111';
    await client().data.creator().withClassName('Note').withId(extra).withProperties({ text: 'temporary' }).do();
    await client().data.deleter().withClassName('Note').withId(extra).do();
    expect(await client().data.checker().withClassName('Note').withId(extra).do()).toBe(false);
  });

  it('runs GraphQL Get with bm25, nearText and hybrid', async () => {
    const bm25 = await client().graphql.get().withClassName('Note').withFields('text _additional { id score distance }')
      .withBm25({ query: 'robots' }).withLimit(5).do();
    const hits = bm25.data.Get.Note as { text: string; _additional: { id: string; score: string; distance: null } }[];
    // The text that says "robots" four times outranks the one that says it once; the third has no match.
    expect(hits.map((h) => h._additional.id)).toEqual([ids[2], ids[0]]);
    expect(Number(hits[0]!._additional.score)).toBeGreaterThan(Number(hits[1]!._additional.score));
    expect(hits[0]!._additional.distance).toBeNull();

    const near = await client().graphql.get().withClassName('Note').withFields('text _additional { id distance certainty }')
      .withNearText({ concepts: ['bread soup'] }).withLimit(1).do();
    expect(near.data.Get.Note[0]._additional.id).toBe(ids[1]);
    expect(near.data.Get.Note[0]._additional.certainty).toBeCloseTo(1 - near.data.Get.Note[0]._additional.distance / 2, 6);

    const hybrid = await client().graphql.get().withClassName('Note').withFields('_additional { id score }')
      .withHybrid({ query: 'robots', alpha: 0.5 }).withLimit(3).do();
    expect(hybrid.data.Get.Note[0]._additional.id).toBe(ids[2]);
  });

  it('reports GraphQL errors the way the client expects them', async () => {
    await client().schema.classCreator().withClass({ class: 'Plain', vectorizer: 'none' }).do();
    // The client turns an errors member into a rejection carrying the server's message.
    await expect(client().graphql.get().withClassName('Plain').withFields('_additional { id }').withNearText({ concepts: ['x'] }).do())
      .rejects.toThrow(/^Unknown argument "nearText" on field "Plain" of type "GetObjectsObj"\. Did you mean/);
  });
});
