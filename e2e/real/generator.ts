// A seeded generator of request sequences over the calls the workbench makes: collections with a
// class-level vector, with named vectors and with tenants; objects created, read, listed, replaced,
// merged and deleted (in a tenant where the collection has them); batches; GraphQL Get with where, sort,
// limit, offset, after, bm25, nearText, nearVector and hybrid; Aggregate counts; tenants; the schema and
// the meta data. Mostly well-formed requests about what exists, with some wrong ones in between (unknown
// names, missing or inactive tenants, values of the wrong type), since the refusals are sent too.
import { random, uuidFrom } from '../../sandbox/src/demo.js';
import { EMBEDDING_DIMENSIONS } from '../../sandbox/src/embedder.js';

export interface GeneratedRequest {
  method: 'GET' | 'HEAD' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  path: string;
  body?: unknown;
  /** What kind of call it is, for the list of known differences. */
  kind: string;
}

export interface Sequence {
  seed: number;
  requests: GeneratedRequest[];
}

type Vectors = 'none' | 'text' | 'named';

interface Property {
  name: string;
  type: 'text' | 'text[]' | 'int' | 'number' | 'boolean' | 'date';
  tokenization?: 'word' | 'field';
}

interface Collection {
  name: string;
  vectors: Vectors;
  tenants: Map<string, 'HOT' | 'COLD'> | null;
  properties: Property[];
  /** Ids stored, with their tenant ('' without tenants). */
  objects: { id: string; tenant: string }[];
}

const PROPERTY_POOL: Property[] = [
  { name: 'title', type: 'text' },
  { name: 'code', type: 'text', tokenization: 'field' },
  { name: 'tags', type: 'text[]' },
  { name: 'count', type: 'int' },
  { name: 'price', type: 'number' },
  { name: 'flag', type: 'boolean' },
  { name: 'when', type: 'date' },
];
// Common words with English stopwords among them ("the", "a", "and", "of"): a filter or keyword search
// of a stopword alone finds nothing on the real server.
const WORDS = ['robots', 'bread', 'soup', 'quiet', 'guide', 'cars', 'factory', 'the', 'a', 'and', 'of', 'Blue', 'jam', 'red', 'apple'];
const NAMES = ['Alpha', 'Beta', 'Gamma', 'Delta'];
const TENANT_NAMES = ['acme', 'globex', 'initech', 'umbrella'];
const OPERATORS = ['Equal', 'NotEqual', 'GreaterThan', 'GreaterThanEqual', 'LessThan', 'LessThanEqual', 'Like', 'ContainsAny', 'ContainsAll', 'IsNull'];

class Generator {
  private readonly rnd: () => number;
  private readonly collections: Collection[] = [];
  readonly requests: GeneratedRequest[] = [];

  constructor(seed: number) {
    this.rnd = random(seed);
  }

  private chance(p: number): boolean {
    return this.rnd() < p;
  }
  private int(min: number, max: number): number {
    return min + Math.floor(this.rnd() * (max - min + 1));
  }
  private pick<T>(list: readonly T[]): T {
    return list[Math.floor(this.rnd() * list.length)]!;
  }
  private words(n: number): string {
    return Array.from({ length: n }, () => this.pick(WORDS)).join(' ');
  }
  private vector(): number[] {
    return [this.int(0, 9) / 10, this.int(0, 9) / 10, this.int(1, 9) / 10];
  }

  private send(kind: string, method: GeneratedRequest['method'], path: string, body?: unknown): void {
    this.requests.push(body === undefined ? { kind, method, path } : { kind, method, path, body });
  }

  /**
   * A collection that exists, or now and then one that does not. Objects are not written into one that does
   * not exist: the auto-schema class the real server would make has a named vector the sandbox does not give it.
   */
  private target(): Collection {
    if (this.collections.length === 0 || this.chance(0.03)) {
      return { name: 'Missing', vectors: 'none', tenants: null, properties: [PROPERTY_POOL[0]!], objects: [] };
    }
    return this.pick(this.collections);
  }

  /** A tenant of the collection (mostly an active one), sometimes none or an unknown one. */
  private tenantOf(c: Collection): string {
    if (c.tenants === null) return this.chance(0.03) ? 'acme' : '';
    if (this.chance(0.05)) return '';
    if (this.chance(0.04)) return 'nobody';
    const names = [...c.tenants.keys()];
    if (names.length === 0) return 'acme';
    const hot = names.filter((n) => c.tenants!.get(n) === 'HOT');
    return this.pick(hot.length > 0 && this.chance(0.85) ? hot : names);
  }

  private value(p: Property): unknown {
    switch (p.type) {
      case 'text':
        return p.tokenization === 'field' ? `${this.pick(['A', 'B', 'C'])}-${this.int(1, 4)}` : this.words(this.int(1, 4));
      case 'text[]':
        return Array.from({ length: this.int(0, 3) }, () => this.pick(WORDS));
      case 'int':
        return this.int(-3, 12);
      case 'number':
        return this.int(0, 40) / 4;
      case 'boolean':
        return this.chance(0.5);
      case 'date':
        return `202${this.int(3, 6)}-0${this.int(1, 9)}-1${this.int(0, 9)}T0${this.int(0, 9)}:00:00Z`;
    }
  }

  private properties(c: Collection): Record<string, unknown> {
    const props: Record<string, unknown> = {};
    for (const p of c.properties) if (this.chance(0.8)) props[p.name] = this.value(p);
    if (this.chance(0.04)) props.count = 'not a number';
    return props;
  }

  /** An object as POST /v1/objects and the batch take it. */
  private object(c: Collection, id: string, tenant: string): Record<string, unknown> {
    const obj: Record<string, unknown> = { class: c.name, id, properties: this.properties(c) };
    if (tenant !== '') obj.tenant = tenant;
    if (c.vectors === 'none' && this.chance(0.9)) obj.vector = this.vector();
    if (c.vectors === 'named' && this.chance(0.9)) obj.vectors = { own: this.vector() };
    return obj;
  }

  private remember(c: Collection, id: string, tenant: string): void {
    if (c.tenants !== null && (!c.tenants.has(tenant) || c.tenants.get(tenant) !== 'HOT')) return;
    if (!c.objects.some((o) => o.id === id && o.tenant === tenant)) c.objects.push({ id, tenant });
  }

  /** A stored object, or now and then an id nothing has. */
  private existing(c: Collection): { id: string; tenant: string } {
    if (c.objects.length === 0 || this.chance(0.08)) return { id: uuidFrom(this.rnd), tenant: this.tenantOf(c) };
    const known = this.pick(c.objects);
    return this.chance(0.06) ? { id: known.id, tenant: this.tenantOf(c) } : known;
  }

  createCollection(): void {
    const name = NAMES.find((n) => !this.collections.some((c) => c.name === n));
    if (name === undefined) return;
    const vectors = this.pick<Vectors>(['none', 'text', 'named']);
    const properties = [PROPERTY_POOL[0]!, ...PROPERTY_POOL.slice(1).filter(() => this.chance(0.6))];
    const definition: Record<string, unknown> = {
      class: name,
      properties: properties.map((p) => ({ name: p.name, dataType: [p.type], ...(p.tokenization ? { tokenization: p.tokenization } : {}) })),
    };
    if (vectors === 'none') definition.vectorizer = 'none';
    if (vectors === 'text') definition.vectorizer = 'text2vec-transformers';
    if (vectors === 'named') {
      definition.vectorConfig = {
        title_vec: { vectorizer: { 'text2vec-transformers': { properties: ['title'] } }, vectorIndexType: 'hnsw' },
        own: { vectorizer: { none: {} }, vectorIndexType: this.pick(['hnsw', 'flat']) },
      };
    }
    const tenants = this.chance(0.35) ? new Map<string, 'HOT' | 'COLD'>() : null;
    if (tenants) definition.multiTenancyConfig = { enabled: true };
    this.send('schema create', 'POST', '/v1/schema', definition);
    this.collections.push({ name, vectors, tenants, properties, objects: [] });
    if (tenants) this.addTenants(this.collections.at(-1)!);
  }

  addTenants(c: Collection): void {
    if (c.tenants === null) {
      this.send('tenants add', 'POST', `/v1/schema/${c.name}/tenants`, [{ name: 'acme' }]);
      return;
    }
    const added = TENANT_NAMES.filter(() => this.chance(0.5)).map((name) => ({ name, status: this.chance(0.8) ? ('HOT' as const) : ('COLD' as const) }));
    if (added.length === 0) added.push({ name: this.pick(TENANT_NAMES), status: 'HOT' });
    this.send('tenants add', 'POST', `/v1/schema/${c.name}/tenants`, added.map(({ name, status }) => (status === 'HOT' ? { name } : { name, activityStatus: status })));
    for (const { name, status } of added) if (!c.tenants.has(name)) c.tenants.set(name, status);
  }

  /** What a tenant action may meet: a tenant gone, a status the server cannot take, a name given twice. */
  private refusedTenantCall(c: Collection): void {
    const name = c.tenants === null || c.tenants.size === 0 ? 'acme' : this.pick([...c.tenants.keys()]);
    const path = `/v1/schema/${c.name}/tenants`;
    switch (this.int(0, 3)) {
      case 0:
        return this.send('tenants update', 'PUT', path, [{ name: 'gone', activityStatus: 'ACTIVE' }]);
      case 1:
        return this.send('tenants update', 'PUT', path, [{ name, activityStatus: this.pick(['OFFLOADED', 'ONLOADING', 'FROZEN'] as const) }]);
      case 2:
        return this.send('tenants add', 'POST', path, [{ name: 'twice' }, { name: 'twice' }]);
      default:
        // A tenant that is not there is passed over.
        return this.send('tenants delete', 'DELETE', path, ['gone']);
    }
  }

  private tenantCalls(c: Collection): void {
    if (this.chance(0.2)) return this.refusedTenantCall(c);
    const choice = this.int(0, 3);
    if (choice === 0) return this.send('tenants list', 'GET', `/v1/schema/${c.name}/tenants`);
    if (choice === 1) return this.addTenants(c);
    if (c.tenants === null || c.tenants.size === 0) return this.send('tenants list', 'GET', `/v1/schema/${c.name}/tenants`);
    const name = this.pick([...c.tenants.keys()]);
    if (choice === 2) {
      const status = this.pick(['HOT', 'COLD', 'ACTIVE', 'INACTIVE'] as const);
      this.send('tenants update', 'PUT', `/v1/schema/${c.name}/tenants`, [{ name, activityStatus: status }]);
      c.tenants.set(name, status === 'HOT' || status === 'ACTIVE' ? 'HOT' : 'COLD');
      return;
    }
    this.send('tenants delete', 'DELETE', `/v1/schema/${c.name}/tenants`, [name]);
    c.tenants.delete(name);
    c.objects = c.objects.filter((o) => o.tenant !== name);
  }

  private objectCalls(c: Collection): void {
    const tenantQuery = (tenant: string, sep: '?' | '&') => (tenant === '' ? '' : `${sep}tenant=${tenant}`);
    switch (this.collections.includes(c) ? this.int(0, 7) : this.pick([2, 3, 6, 7])) {
      case 0: {
        const id = uuidFrom(this.rnd);
        const tenant = this.tenantOf(c);
        this.send('object create', 'POST', '/v1/objects', this.object(c, id, tenant));
        this.remember(c, id, tenant);
        return;
      }
      case 1: {
        const objects = Array.from({ length: this.int(1, 6) }, () => {
          const id = c.objects.length > 0 && this.chance(0.15) ? this.pick(c.objects).id : uuidFrom(this.rnd);
          const tenant = this.tenantOf(c);
          this.remember(c, id, tenant);
          return this.object(c, id, tenant);
        });
        this.send('batch', 'POST', '/v1/batch/objects', { objects });
        return;
      }
      case 2: {
        const tenant = this.tenantOf(c);
        const after = this.chance(0.4) ? `&after=${this.existing(c).id}` : '';
        const offset = this.chance(0.2) ? `&offset=${this.int(1, 3)}` : '';
        this.send('listing', 'GET', `/v1/objects?class=${c.name}&limit=${this.int(1, 8)}${after}${offset}${tenantQuery(tenant, '&')}`);
        return;
      }
      case 3: {
        const { id, tenant } = this.existing(c);
        const include = this.chance(0.4) ? 'include=vector' : '';
        const query = [include, tenant === '' ? '' : `tenant=${tenant}`].filter(Boolean).join('&');
        const head = this.chance(0.25);
        this.send(head ? 'object head' : 'object get', head ? 'HEAD' : 'GET', `/v1/objects/${c.name}/${id}${query ? `?${query}` : ''}`);
        return;
      }
      case 4: {
        const { id, tenant } = this.existing(c);
        const body: Record<string, unknown> = { class: c.name, id, properties: this.properties(c) };
        if (tenant !== '') body.tenant = tenant;
        this.send('object patch', 'PATCH', `/v1/objects/${c.name}/${id}${tenantQuery(tenant, '?')}`, body);
        return;
      }
      case 5: {
        const { id, tenant } = this.existing(c);
        this.send('object replace', 'PUT', `/v1/objects/${c.name}/${id}${tenantQuery(tenant, '?')}`, this.object(c, id, tenant));
        this.remember(c, id, tenant);
        return;
      }
      case 6: {
        const { id, tenant } = this.existing(c);
        this.send('object delete', 'DELETE', `/v1/objects/${c.name}/${id}${tenantQuery(tenant, '?')}`);
        c.objects = c.objects.filter((o) => !(o.id === id && o.tenant === tenant));
        return;
      }
      default:
        this.send('listing', 'GET', `/v1/objects?class=${c.name}&limit=${this.int(1, 25)}${tenantQuery(this.tenantOf(c), '&')}`);
    }
  }

  /** A where condition on a property (now and then on one that does not exist or of the wrong type). */
  private condition(c: Collection): string {
    const p = this.chance(0.04) ? { name: 'nope', type: 'text' as const } : this.pick(c.properties);
    const operators = OPERATORS.filter((op) => {
      if (op === 'Like') return p.type === 'text' || p.type === 'text[]';
      if (op === 'IsNull') return false;
      if (op.startsWith('Greater') || op.startsWith('Less')) return p.type !== 'boolean';
      return true;
    });
    const operator = this.pick(operators);
    const member = { text: 'valueText', 'text[]': 'valueText', int: 'valueInt', number: 'valueNumber', boolean: 'valueBoolean', date: 'valueDate' }[p.type];
    const list = operator.startsWith('Contains');
    // A value of the wrong kind now and then (not inside a list, whose elements the real server reads leniently).
    const literal = () => {
      if (!list && this.chance(0.03)) return '"wrong"';
      const v = this.value({ ...p, type: p.type === 'text[]' ? 'text' : p.type });
      if (operator === 'Like') return `"${String(v).split(' ')[0]!.slice(0, 3)}*"`;
      if (typeof v === 'string') return `"${p.tokenization === 'field' ? v : v.split(' ')[0]}"`;
      return String(v);
    };
    const value = list ? `[${literal()}, ${literal()}]` : literal();
    return `{path: ["${p.name}"], operator: ${operator}, ${member}: ${value}}`;
  }

  private where(c: Collection): string {
    if (this.chance(0.2)) return `{operator: ${this.pick(['And', 'Or'])}, operands: [${this.condition(c)}, ${this.condition(c)}]}`;
    return this.condition(c);
  }

  private getQuery(c: Collection): void {
    const tenant = this.tenantOf(c);
    const args: string[] = [];
    if (tenant !== '') args.push(`tenant: "${tenant}"`);
    const searches: string[] = ['none', 'bm25'];
    if (c.vectors !== 'none' || this.chance(0.1)) searches.push('nearText', 'hybrid');
    searches.push('nearVector');
    const search = this.pick(searches);
    const targets = c.vectors === 'named' ? this.pick(['', ', targetVectors: ["title_vec"]', ', targetVectors: ["own"]']) : '';
    if (search === 'bm25') args.push(`bm25: {query: "${this.words(this.int(1, 2))}"}`);
    if (search === 'nearText') args.push(`nearText: {concepts: ["${this.words(2)}"], certainty: 0.${this.int(0, 7)}${targets}}`);
    if (search === 'hybrid') args.push(`hybrid: {query: "${this.words(2)}", alpha: 0.5${targets}}`);
    if (search === 'nearVector') {
      const target = c.vectors === 'named' ? this.pick(['', ', targetVectors: ["own"]']) : '';
      const dims = c.vectors === 'text' && this.chance(0.8) ? EMBEDDING_DIMENSIONS : 3;
      const vector = Array.from({ length: dims }, (_, i) => (i % 3 === 0 ? 0.5 : 0.1));
      args.push(`nearVector: {vector: [${vector.join(', ')}]${target}}`);
    }
    if (this.chance(0.45)) args.push(`where: ${this.where(c)}`);
    args.push(`limit: ${this.int(1, 12)}`);
    if (this.chance(0.3)) args.push(`offset: ${this.int(1, 4)}`);
    else if (search === 'none' && this.chance(0.15)) args.push(`after: "${this.existing(c).id}"`);
    if (search === 'none' && this.chance(0.35)) {
      const p = this.chance(0.9) ? this.pick(c.properties) : { name: 'id' };
      args.push(`sort: [{path: ["${p.name}"], order: ${this.pick(['asc', 'desc'])}}]`);
    }
    const fields = c.properties.map((p) => p.name).join(' ');
    // The score tells the suite which hybrid results tie.
    const additional = ['id distance', ...(search === 'hybrid' ? ['score'] : []), ...(this.chance(0.2) && c.vectors !== 'named' ? ['vector'] : [])].join(' ');
    this.send(`get ${search}`, 'POST', '/v1/graphql', { query: `{ Get { ${c.name}(${args.join(', ')}) { ${fields} _additional { ${additional} } } } }` });
  }

  private aggregateQuery(): void {
    if (this.chance(0.4) && this.collections.length > 0) {
      // The workbench's count of every collection, one alias a target.
      const fields = this.collections.flatMap((c, n) => {
        if (c.tenants === null) return [`c${n}: ${c.name} { meta { count } }`];
        return [...c.tenants.keys()].map((t, m) => `c${n}_${m}: ${c.name}(tenant: "${t}") { meta { count } }`);
      });
      if (fields.length > 0) return this.send('aggregate counts', 'POST', '/v1/graphql', { query: `{ Aggregate { ${fields.join(' ')} } }` });
    }
    const c = this.target();
    const tenant = this.tenantOf(c);
    const args = [...(tenant === '' ? [] : [`tenant: "${tenant}"`]), ...(this.chance(0.6) ? [`where: ${this.where(c)}`] : [])];
    this.send('aggregate count', 'POST', '/v1/graphql', { query: `{ Aggregate { ${c.name}${args.length > 0 ? `(${args.join(', ')})` : ''} { meta { count } } } }` });
  }

  step(): void {
    const roll = this.rnd();
    if (this.collections.length === 0 || roll < 0.06) return this.createCollection();
    const c = this.target();
    if (roll < 0.1) return this.send('schema get', 'GET', this.chance(0.5) ? '/v1/schema' : `/v1/schema/${c.name}`);
    if (roll < 0.12) return this.send('meta', 'GET', '/v1/meta');
    if (roll < 0.2) return this.tenantCalls(c);
    if (roll < 0.5) return this.objectCalls(c);
    if (roll < 0.85) return this.getQuery(c);
    if (roll < 0.985) return this.aggregateQuery();
    this.send('schema delete', 'DELETE', `/v1/schema/${c.name}`);
    this.collections.splice(this.collections.indexOf(c), 1);
  }

  /** A start that has something to search: a collection or two with objects in them. */
  start(): void {
    this.createCollection();
    if (this.chance(0.6)) this.createCollection();
    for (const c of this.collections) {
      const objects = Array.from({ length: this.int(4, 10) }, () => {
        const id = uuidFrom(this.rnd);
        const tenant = c.tenants === null ? '' : this.pick([...c.tenants.keys()]);
        this.remember(c, id, tenant);
        return this.object(c, id, tenant);
      });
      this.send('batch', 'POST', '/v1/batch/objects', { objects });
    }
  }
}

/** The sequences of one run: at least `minRequests` requests in all, sequence n seeded with seed + n. */
export function generateSequences(seed: number, minRequests: number, length = 30): Sequence[] {
  const sequences: Sequence[] = [];
  let total = 0;
  for (let n = 0; total < minRequests; n++) {
    const generator = new Generator(seed + n);
    generator.start();
    while (generator.requests.length < length) generator.step();
    sequences.push({ seed: seed + n, requests: generator.requests });
    total += generator.requests.length;
  }
  return sequences;
}
