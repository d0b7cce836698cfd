import { describe, expect, it } from 'vitest';
import { EMBEDDING_DIMENSIONS, cosineDistance, embedText, separateCamelCase, vectorizeObject, vectorizeQuery } from './embedder.js';
import type { ClassDef, PropertyDef } from './model.js';

const NO_KEY = 'no api key found neither in request header: X-Openai-Api-Key nor in environment variable under OPENAI_APIKEY';

const text = (name: string, moduleConfig?: PropertyDef['moduleConfig']): PropertyDef => ({
  name, dataType: ['text'], indexFilterable: true, indexRangeFilters: false, indexSearchable: true, tokenization: 'word', moduleConfig,
});

function articleClass(vectorizer: string): ClassDef {
  return {
    class: 'Article',
    vectorizer,
    vectorIndexType: 'hnsw',
    // Only text properties without skip: true are embedded.
    properties: [
      text('title'),
      { ...text('year'), dataType: ['int'] },
      text('abstract'),
      text('internal', { [vectorizer]: { skip: true } }),
    ],
    invertedIndexConfig: { bm25: { b: 0.75, k1: 1.2 }, stopwords: { preset: 'en', additions: null, removals: null } },
    vectorIndexConfig: { distance: 'cosine' },
    multiTenancyConfig: {},
    replicationConfig: {},
    shardingConfig: {},
  };
}

const props = { title: 'Apple pie', year: 2020, abstract: 'A sweet recipe', internal: 'secret notes' };

describe('embedText', () => {
  it('is deterministic and unit length', () => {
    const v = embedText('Apple pie with cinnamon');
    expect(v).toHaveLength(EMBEDDING_DIMENSIONS);
    expect(embedText('Apple pie with cinnamon')).toEqual(v);
    expect(Math.hypot(...v)).toBeCloseTo(1, 6);
    expect(embedText('apple PIE with cinnamon')).toEqual(v); // case does not matter
  });

  it('puts texts that share words closer together', () => {
    const query = embedText('red apple pie');
    expect(cosineDistance(query, embedText('apple pie recipe'))).toBeLessThan(
      cosineDistance(query, embedText('quantum physics lecture')),
    );
    expect(cosineDistance(query, query)).toBeCloseTo(0, 6);
  });
});

describe('vectorizeObject', () => {
  it.each([
    ['text2vec-contextionary', {}, 'Article A sweet recipe Apple pie'],
    ['text2vec-openai', { headers: { 'x-openai-api-key': 'sk-test' } }, 'Article A sweet recipe Apple pie'],
    ['text2vec-openai', { headers: {}, openaiApiKey: 'sk-env' }, 'Article A sweet recipe Apple pie'],
  ])('%s embeds the class name and the text properties %j', (vectorizer, ctx, embedded) => {
    expect(vectorizeObject(articleClass(vectorizer), props, { headers: {}, ...ctx })).toEqual({ vector: embedText(embedded) });
  });

  it('splits the class name into words and falls back to it when no text is left', () => {
    const cls = { ...articleClass('text2vec-transformers'), class: 'GardenPlantHTMLPage2' };
    expect(vectorizeObject(cls, props, { headers: {} })).toEqual({ vector: embedText('Garden Plant HTML Page 2 A sweet recipe Apple pie') });
    expect(vectorizeObject(cls, { year: 1 }, { headers: {} })).toEqual({ vector: embedText('Garden Plant HTML Page 2') });
    expect(['GardenPlants', 'article', 'PDFLoader', 'v2Notes', 'a_b'].map(separateCamelCase)).toEqual(['Garden Plants', 'article', 'PDF Loader', 'v 2 Notes', 'a _ b']);
  });

  it('gives no vector without a vectorizer and an error without an OpenAI key', () => {
    expect(vectorizeObject(articleClass('none'), props, { headers: {} })).toEqual({});
    expect(vectorizeObject(articleClass('text2vec-openai'), props, { headers: {} })).toEqual({ error: NO_KEY });
  });
});

describe('vectorizeQuery', () => {
  it.each([
    ['none', 'pie', { error: 'VectorFromInput was called without vectorizer on class Article for input pie' }],
    ['text2vec-openai', 'pie', { error: NO_KEY }],
    ['text2vec-contextionary', 'pie', { vector: embedText('pie') }],
  ])('%s', (vectorizer, query, expected) => {
    expect(vectorizeQuery(articleClass(vectorizer), query, { headers: {} })).toEqual(expected);
  });
});
