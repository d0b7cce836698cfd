// The transformers inference endpoint over real HTTP: the routes a real server's
// text2vec-transformers module calls, and what it gets for bad requests.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { EMBEDDING_DIMENSIONS, embedText } from './embedder.js';
import { startInferenceEndpoint, type InferenceEndpoint } from './inference.js';
import { call } from './test-client.js';

let endpoint: InferenceEndpoint;
beforeAll(async () => {
  endpoint = await startInferenceEndpoint();
});
afterAll(() => endpoint.close());

describe('the transformers inference endpoint', () => {
  test('POST /vectors embeds the text with the sandbox embedder', async () => {
    const text = 'note robots build cars';
    const reply = await call(endpoint.url, 'POST', '/vectors', { body: { text, config: { pooling_strategy: 'masked_mean', task_type: 'passage' } } });
    expect(reply.status).toBe(200);
    expect(reply.json).toEqual({ text, vector: embedText(text), dims: EMBEDDING_DIMENSIONS });
  });

  test.each([
    ['GET', '/.well-known/ready', 204, undefined],
    ['GET', '/.well-known/live', 204, undefined],
    ['GET', '/meta', 200, undefined],
    ['POST', '/vectors', 422, '{"text": 5}'],
    ['POST', '/vectors', 400, '{not json'],
    ['GET', '/vectors', 404, undefined],
  ])('%s %s answers %i', async (method, path, status, raw) => {
    const reply = await call(endpoint.url, method, path, { raw });
    expect(reply.status).toBe(status);
    if (status >= 400) expect(typeof reply.json.error).toBe('string');
  });
});
