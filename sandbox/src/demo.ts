// Demo data: a few collections covering every data type, lists and nested objects,
// one vectorized by a local text2vec module, one by text2vec-openai, one without a vectorizer,
// one with two named vectors and one multi-tenant collection with three tenants (one inactive).
// Generated from a fixed seed, so every start holds the same objects with the same ids.

import { vectorizeNamed, vectorizeObject } from './embedder.js';
import { Database } from './model.js';
import type { JsonObject, StoredObject, TenantStatus } from './model.js';
import { normaliseClass } from './schema.js';

const MODULES = ['text2vec-openai', 'text2vec-transformers'];
const BASE_TIME = 1718000000000;

/** A small deterministic generator (mulberry32). */
export function random(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function uuidFrom(rnd: () => number): string {
  const hex = Array.from({ length: 32 }, () => Math.floor(rnd() * 16).toString(16));
  hex[12] = '4';
  hex[16] = '89ab'[Math.floor(rnd() * 4)]!;
  const s = hex.join('');
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
}

const pick = <T>(rnd: () => number, list: readonly T[]): T => list[Math.floor(rnd() * list.length)]!;

const TOPICS = [
  { subject: 'robots', words: ['robot', 'automation', 'factory', 'sensors', 'machines'] },
  { subject: 'artificial intelligence', words: ['AI', 'neural', 'networks', 'learning', 'models'] },
  { subject: 'space', words: ['rocket', 'orbit', 'planets', 'telescope', 'astronauts'] },
  { subject: 'cooking', words: ['recipes', 'kitchen', 'spices', 'bread', 'soup'] },
  { subject: 'oceans', words: ['whales', 'coral', 'reefs', 'tides', 'sailing'] },
  { subject: 'music', words: ['guitar', 'concert', 'melody', 'orchestra', 'jazz'] },
  { subject: 'gardening', words: ['seeds', 'soil', 'flowers', 'compost', 'tomatoes'] },
  { subject: 'cycling', words: ['bicycle', 'mountains', 'race', 'wheels', 'trails'] },
];
const ADJECTIVES = ['quiet', 'bold', 'curious', 'practical', 'surprising', 'gentle', 'complete', 'short'];
const AUTHORS = ['Ada Park', 'Ben Okafor', 'Chen Wei', 'Dana Ruiz', 'Emil Larsen', 'Fatima Noor'];
const GENRES = ['drama', 'comedy', 'science fiction', 'documentary', 'thriller', 'animation'];
const COLORS = ['red', 'green', 'blue', 'black', 'white', 'yellow'];
const MATERIALS = ['steel', 'oak', 'cotton', 'glass', 'aluminium'];

function iso(time: number): string {
  return new Date(time).toISOString().replace('.000Z', 'Z');
}

const ARTICLE = {
  class: 'Article',
  description: 'Short articles on assorted topics',
  vectorizer: 'text2vec-transformers',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'body', dataType: ['text'] },
    { name: 'category', dataType: ['text'], tokenization: 'field' },
    { name: 'wordCount', dataType: ['int'] },
    { name: 'rating', dataType: ['number'] },
    { name: 'published', dataType: ['boolean'] },
    { name: 'publishedAt', dataType: ['date'], indexRangeFilters: true },
    { name: 'tags', dataType: ['text[]'] },
    { name: 'author', dataType: ['object'], nestedProperties: [
      { name: 'name', dataType: ['text'] },
      { name: 'email', dataType: ['text'], tokenization: 'field' },
    ] },
  ],
};

const MOVIE = {
  class: 'Movie',
  description: 'Films with plots, vectorized through the OpenAI module',
  vectorizer: 'text2vec-openai',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'plot', dataType: ['text'] },
    { name: 'genres', dataType: ['text[]'] },
    { name: 'year', dataType: ['int'] },
    { name: 'runtimeMinutes', dataType: ['int'] },
    { name: 'released', dataType: ['date'] },
    { name: 'cast', dataType: ['object[]'], nestedProperties: [
      { name: 'actor', dataType: ['text'] },
      { name: 'role', dataType: ['text'] },
    ] },
  ],
};

const PRODUCT = {
  class: 'Product',
  description: 'A catalogue without a vectorizer',
  vectorizer: 'none',
  vectorIndexConfig: { distance: 'dot' },
  properties: [
    { name: 'name', dataType: ['text'] },
    { name: 'sku', dataType: ['uuid'] },
    { name: 'price', dataType: ['number'], indexRangeFilters: true },
    { name: 'stock', dataType: ['int'] },
    { name: 'inStock', dataType: ['boolean'] },
    { name: 'releasedAt', dataType: ['date'] },
    { name: 'colors', dataType: ['text[]'] },
    { name: 'sizes', dataType: ['int[]'] },
    { name: 'dimensions', dataType: ['number[]'] },
    { name: 'flags', dataType: ['boolean[]'] },
    { name: 'restockDates', dataType: ['date[]'] },
    { name: 'relatedSkus', dataType: ['uuid[]'] },
    { name: 'warehouse', dataType: ['geoCoordinates'] },
    { name: 'supportPhone', dataType: ['phoneNumber'] },
    { name: 'thumbnail', dataType: ['blob'] },
    { name: 'specs', dataType: ['object'], nestedProperties: [
      { name: 'weight', dataType: ['number'] },
      { name: 'material', dataType: ['text'] },
      { name: 'origin', dataType: ['object'], nestedProperties: [{ name: 'country', dataType: ['text'] }] },
    ] },
    { name: 'variants', dataType: ['object[]'], nestedProperties: [
      { name: 'color', dataType: ['text'] },
      { name: 'price', dataType: ['number'] },
    ] },
  ],
};

const RECIPE = {
  class: 'Recipe',
  description: 'Recipes with one vector for the title and one for the instructions',
  properties: [
    { name: 'title', dataType: ['text'] },
    { name: 'instructions', dataType: ['text'] },
    { name: 'cuisine', dataType: ['text'], tokenization: 'field' },
    { name: 'minutes', dataType: ['int'] },
  ],
  vectorConfig: {
    title_vector: { vectorizer: { 'text2vec-transformers': { properties: ['title'] } }, vectorIndexType: 'hnsw' },
    instructions_vector: { vectorizer: { 'text2vec-transformers': { properties: ['instructions'] } }, vectorIndexType: 'hnsw' },
  },
};

const TICKET = {
  class: 'Ticket',
  description: 'Support tickets kept apart per customer',
  vectorizer: 'none',
  multiTenancyConfig: { enabled: true },
  properties: [
    { name: 'subject', dataType: ['text'] },
    { name: 'status', dataType: ['text'], tokenization: 'field' },
    { name: 'priority', dataType: ['int'] },
  ],
};
const TICKET_TENANTS: { name: string; activityStatus: TenantStatus; count: number }[] = [
  { name: 'acme', activityStatus: 'HOT', count: 12 },
  { name: 'globex', activityStatus: 'HOT', count: 8 },
  { name: 'initech', activityStatus: 'COLD', count: 5 },
];

const DISHES = ['soup', 'bread', 'curry', 'salad', 'pie', 'noodles', 'stew', 'risotto'];
const CUISINES = ['italian', 'indian', 'french', 'japanese', 'mexican'];
const STEPS = ['chop the onions', 'simmer gently', 'knead the dough', 'roast the spices', 'whisk the eggs', 'bake until golden'];

function recipeProps(rnd: () => number, i: number): JsonObject {
  return {
    title: `${pick(rnd, ADJECTIVES)} ${pick(rnd, CUISINES)} ${DISHES[i % DISHES.length]}`,
    instructions: `${pick(rnd, STEPS)}, then ${pick(rnd, STEPS)} and ${pick(rnd, STEPS)}.`,
    cuisine: pick(rnd, CUISINES),
    minutes: 10 + Math.floor(rnd() * 110),
  };
}

function ticketProps(rnd: () => number, tenant: string, i: number): JsonObject {
  const topic = pick(rnd, TOPICS);
  return {
    subject: `${tenant}: ${pick(rnd, topic.words)} ${pick(rnd, ['fails', 'is slow', 'needs a refund', 'question'])} #${i + 1}`,
    status: pick(rnd, ['open', 'pending', 'closed']),
    priority: 1 + Math.floor(rnd() * 4),
  };
}

function articleProps(rnd: () => number, i: number): JsonObject {
  const topic = TOPICS[i % TOPICS.length]!;
  const words = Array.from({ length: 12 }, () => pick(rnd, topic.words));
  const author = pick(rnd, AUTHORS);
  return {
    title: `A ${pick(rnd, ADJECTIVES)} guide to ${topic.subject} #${i + 1}`,
    body: `This article is about ${topic.subject}: ${words.join(' ')}.`,
    category: topic.subject,
    wordCount: 200 + Math.floor(rnd() * 1800),
    rating: Math.round(rnd() * 50) / 10,
    published: rnd() > 0.2,
    publishedAt: iso(BASE_TIME - Math.floor(rnd() * 400) * 86400000),
    tags: [topic.subject, pick(rnd, topic.words), pick(rnd, ADJECTIVES)],
    author: { name: author, email: `${author.split(' ')[0]!.toLowerCase()}@example.com` },
  };
}

function movieProps(rnd: () => number, i: number): JsonObject {
  const topic = TOPICS[(i * 3) % TOPICS.length]!;
  const year = 1970 + Math.floor(rnd() * 55);
  return {
    title: `The ${pick(rnd, ADJECTIVES)} ${pick(rnd, topic.words)} ${i + 1}`,
    plot: `A ${pick(rnd, GENRES)} about ${topic.subject}, with ${pick(rnd, topic.words)} and ${pick(rnd, topic.words)}.`,
    genres: [pick(rnd, GENRES), pick(rnd, GENRES)].filter((g, k, all) => all.indexOf(g) === k),
    year,
    runtimeMinutes: 80 + Math.floor(rnd() * 80),
    released: `${year}-0${1 + Math.floor(rnd() * 9)}-1${Math.floor(rnd() * 10)}T00:00:00Z`,
    cast: [
      { actor: pick(rnd, AUTHORS), role: 'lead' },
      { actor: pick(rnd, AUTHORS), role: 'support' },
    ],
  };
}

function productProps(rnd: () => number, i: number): JsonObject {
  const price = Math.round(rnd() * 50000) / 100;
  const stock = Math.floor(rnd() * 40);
  return {
    name: `${pick(rnd, COLORS)} ${pick(rnd, MATERIALS)} ${pick(rnd, ['chair', 'lamp', 'shirt', 'bottle', 'table', 'bag'])}`,
    sku: uuidFrom(rnd),
    price,
    stock,
    inStock: stock > 0,
    releasedAt: iso(BASE_TIME - i * 86400000),
    colors: [pick(rnd, COLORS), pick(rnd, COLORS)],
    sizes: [1 + Math.floor(rnd() * 5), 6 + Math.floor(rnd() * 5)],
    dimensions: [Math.round(rnd() * 1000) / 10, Math.round(rnd() * 1000) / 10, Math.round(rnd() * 1000) / 10],
    flags: [rnd() > 0.5, rnd() > 0.5],
    restockDates: [iso(BASE_TIME + 7 * 86400000), iso(BASE_TIME + 30 * 86400000)],
    relatedSkus: [uuidFrom(rnd)],
    warehouse: { latitude: Math.round((48 + rnd() * 6) * 1e4) / 1e4, longitude: Math.round((2 + rnd() * 14) * 1e4) / 1e4 },
    supportPhone: { input: `+31 20 ${String(1000000 + Math.floor(rnd() * 8999999))}` },
    thumbnail: Buffer.from(`thumbnail of product ${i + 1}`).toString('base64'),
    specs: { weight: Math.round(rnd() * 200) / 10, material: pick(rnd, MATERIALS), origin: { country: pick(rnd, ['NL', 'DE', 'PT', 'JP']) } },
    variants: [
      { color: pick(rnd, COLORS), price },
      { color: pick(rnd, COLORS), price: Math.round(price * 110) / 100 },
    ],
  };
}

export interface DemoCollection {
  /** The definition as a client sends it to POST /v1/schema. */
  definition: JsonObject;
  /** The objects with their vectors (when the collection is vectorized), in creation order. */
  objects: StoredObject[];
  /** The tenants of a multi-tenant collection, as POST /v1/schema/{class}/tenants takes them. */
  tenants?: { name: string; activityStatus: TenantStatus }[];
}

/** The demo collections and their objects, the same on every call. */
export function demoCollections(): DemoCollection[] {
  const rnd = random(20261215);
  const sets = [
    { def: ARTICLE, count: 160, make: articleProps },
    { def: MOVIE, count: 60, make: movieProps },
    { def: PRODUCT, count: 120, make: productProps },
  ];
  const scratch = new Database();
  const legacy = sets.map((set) => {
    const cls = normaliseClass(set.def, scratch, { modules: MODULES });
    const objects = Array.from({ length: set.count }, (_, i): StoredObject => {
      const time = BASE_TIME + i * 1000;
      const properties = set.make(rnd, i);
      const obj: StoredObject = { class: cls.class, id: uuidFrom(rnd), properties, creationTimeUnix: time, lastUpdateTimeUnix: time };
      // The demo is vectorized locally, whatever key a later request carries.
      const made = vectorizeObject(cls, properties, { headers: {}, openaiApiKey: 'demo' });
      if ('vector' in made && made.vector) obj.vector = made.vector;
      return obj;
    });
    return { definition: set.def as unknown as JsonObject, objects };
  });
  return [...legacy, recipes(scratch), tickets(scratch)];
}

/** The named-vector demo: each object carries both vectors, made from its title and its instructions. */
function recipes(scratch: Database): DemoCollection {
  const rnd = random(20261216);
  const cls = normaliseClass(RECIPE, scratch, { modules: MODULES });
  const objects = Array.from({ length: 24 }, (_, i): StoredObject => {
    const time = BASE_TIME + i * 1000;
    const properties = recipeProps(rnd, i);
    const made = vectorizeNamed(cls, properties, undefined, { headers: {} });
    const vectors = 'vectors' in made ? made.vectors : undefined;
    return { class: cls.class, id: uuidFrom(rnd), properties, vectors, creationTimeUnix: time, lastUpdateTimeUnix: time };
  });
  return { definition: RECIPE as unknown as JsonObject, objects };
}

/** The multi-tenant demo: each tenant holds its own tickets. */
function tickets(scratch: Database): DemoCollection {
  const rnd = random(20261217);
  const cls = normaliseClass(TICKET, scratch, { modules: MODULES });
  const objects = TICKET_TENANTS.flatMap(({ name, count }) =>
    Array.from({ length: count }, (_, i): StoredObject => {
      const time = BASE_TIME + i * 1000;
      return { class: cls.class, id: uuidFrom(rnd), tenant: name, properties: ticketProps(rnd, name, i), creationTimeUnix: time, lastUpdateTimeUnix: time };
    }),
  );
  const tenants = TICKET_TENANTS.map(({ name, activityStatus }) => ({ name, activityStatus }));
  return { definition: TICKET as unknown as JsonObject, objects, tenants };
}

export function loadDemoData(db: Database): void {
  for (const { definition, objects, tenants } of demoCollections()) {
    const cls = normaliseClass(definition, db, { modules: MODULES });
    db.addClass(cls);
    for (const { name, activityStatus } of tenants ?? []) db.tenantsOf(cls.class).set(name, activityStatus);
    for (const obj of objects) db.withTenant(obj.tenant).objectsOf(cls.class).set(obj.id, { ...obj });
  }
}
