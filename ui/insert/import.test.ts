import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, watch_field } from '../test_workbench.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import type { Workbench } from '../state/workbench.ts';
import type { HttpResponse } from '../transport/http_fetch.ts';
import { BLOCKED_URL_MESSAGE, import_file, import_text, import_url, json_depth, MAX_IMPORT_FIELDS, MAX_JSON_DEPTH, SCHEMA_MODE_MESSAGE, STREAMED_TENANCY_MESSAGE } from './import.ts';
import { BINARY_MESSAGE, MAX_SOURCE_BYTES } from './sources.ts';
import { reply } from '../transport/fake_reply.ts';

const ARTICLE = { class: 'Article', vectorizer: 'none', properties: [{ name: 'title', dataType: ['text'] }, { name: 'words', dataType: ['int'] }] };


function setup(over: Partial<WorkbenchState> = {}, answer: (url: string) => HttpResponse | Promise<HttpResponse> = () => reply(200, '{}')) {
  const calls: { url: string; options: unknown }[] = [];
  const fetch: HttpFetch = async (target, options) => {
    calls.push({ url: String(target), options });
    return answer(String(target));
  };
  const wb: Workbench = {
    ...test_workbench({ loaded_schema: { classes: [ARTICLE] }, selected_collection_name: 'Article', insert_text: 'previous', current_view: 'insert', ...over }, fetch),
  };
  return { wb, calls };
}

const fields = (s: WorkbenchState) => ({ text: s.insert_text, source: s.import_source_name, notice: s.import_notice, error: s.insert_error, result: s.insert_result });

describe('import_text', () => {
  it('CSV typed by the current collection goes into the editor as pretty JSON', async () => {
    const { wb, calls } = setup({ insert_result: { success_count: 1, failure_count: 0, errors: [] }, insert_error: 'old' });
    await import_text(wb, 'title,words\nA,12\n"B, b",x', 'articles.csv');
    expect(fields(state_of(wb))).toEqual({
      text: '[\n  {\n    "title": "A",\n    "words": 12\n  },\n  {\n    "title": "B, b",\n    "words": null\n  }\n]',
      source: 'articles.csv',
      notice: '',
      error: '',
      result: null,
    });
    expect(calls).toEqual([]);
  });

  it('integers beyond 2^53 in an int column stay text, and the notice says so', async () => {
    const { wb } = setup();
    await import_text(wb, 'title,words\nA,12345678901234567890\nB,9007199254740991', 'articles.csv');
    expect(JSON.parse(state_of(wb).insert_text)).toEqual([{ title: 'A', words: '12345678901234567890' }, { title: 'B', words: 9007199254740991 }]);
    expect(state_of(wb).import_notice).toBe('Kept the integers of words beyond 2^53 as text; as numbers they would lose digits.');
  });

  it('the notice names an encoding other than UTF-8 after what the reconciliation says', async () => {
    const { wb } = setup();
    await import_text(wb, '[{"sku":"a"}]', 'stock.json', '', { encoding: 'Windows-1252' });
    expect(state_of(wb).import_notice).toBe(
      'Created Stock from stock.json because the selected collection schema did not match. Read as Windows-1252 because the text is not valid UTF-8.',
    );
    await import_text(wb, '[{"sku":"b"}]', 'stock.json', '', { encoding: 'UTF-8' });
    expect(state_of(wb).import_notice).toBe('');
  });

  it('object mode takes only the first row; a CSV without data rows gives {} or []', async () => {
    const object = setup({ insert_mode: 'object' });
    await import_text(object.wb, '[{"title":"A"},{"title":"B"}]', 'a.json');
    expect(state_of(object.wb).insert_text).toBe('{\n  "title": "A"\n}');
    await import_text(object.wb, 'title,words', 'empty.csv');
    expect(state_of(object.wb).insert_text).toBe('{}');
    const batch = setup();
    await import_text(batch.wb, 'title,words\n', 'empty.csv');
    expect(state_of(batch.wb).insert_text).toBe('[]');
  });

  it('a JSON document without rows goes into the editor as it is, without reconciliation', async () => {
    const { wb, calls } = setup();
    await import_text(wb, '{"objects": [], "note": {"2": "b", "1": "a"}}', 'URL: data.json', 'application/json');
    expect(state_of(wb).insert_text).toBe('{\n  "objects": [],\n  "note": {\n    "2": "b",\n    "1": "a"\n  }\n}');
    expect(calls).toEqual([]);
  });

  it.each<[string, Partial<WorkbenchState>, string, string, string]>([
    ['schema mode', { insert_mode: 'schema' }, '[{"a":1}]', 'a.json', SCHEMA_MODE_MESSAGE],
    ['an empty text', {}, '  \n ', 'a.csv', 'Import source is empty.'],
    ['invalid JSON', {}, '{"a":', 'a.json', 'JSON'],
    ['binary data', {}, 'PK\u0003\u0004\u0000\u0000\u0014', 'archive.json', BINARY_MESSAGE],
    ['deep nesting', {}, '['.repeat(10_000) + ']'.repeat(10_000), 'deep.json', `nested more than ${MAX_JSON_DEPTH} levels deep`],
    ['too many columns', {}, Array.from({ length: MAX_IMPORT_FIELDS + 1 }, (_, i) => `c${i}`).join(',') + '\n1', 'wide.csv', `at most ${MAX_IMPORT_FIELDS} are supported`],
    ['too many JSON fields', {}, JSON.stringify([Object.fromEntries(Array.from({ length: MAX_IMPORT_FIELDS + 1 }, (_, i) => [`f${i}`, i]))]), 'wide.json', 'at most'],
    ['rows without fields', {}, '[{"_a":1}]', 'x.json', 'Unable to create a collection because the import did not contain object fields.'],
    ['200,000 column lists', {}, JSON.stringify(Object.fromEntries(Array.from({ length: 200_000 }, (_, i) => [`c${i}`, [i]]))), 'wide.json', `The import has 200000 fields; at most ${MAX_IMPORT_FIELDS} are supported.`],
    ['200,000 CSV columns', {}, Array.from({ length: 200_000 }, (_, i) => `c${i}`).join(',') + '\n1', 'wide.csv', 'The import has 200000 fields'],
  ])('%s fails and changes nothing', async (_, over, text, label, message) => {
    const { wb } = setup(over);
    const before = state_of(wb);
    await expect(import_text(wb, text, label)).rejects.toThrow(message);
    expect(state_of(wb)).toBe(before);
    // The wide sources take seconds on a busy machine.
  }, 60_000);

  describe('a CSV read in many steps is written as one list, its later rows rewritten like the first', () => {
    // Enough rows for several reading steps; "late" is empty in the rows that choose the collection.
    const count = 20_000;
    const late = (i: number) => (i >= 1000 && i % 3 === 0 ? `L${i}` : '');
    const source = (header: string) => [header, ...Array.from({ length: count }, (_, i) => `"T ${i}, x",${i},${late(i)}`)].join('\r\n');
    const PEOPLE = { class: 'People', properties: [{ name: 'First_Name', dataType: ['text'] }, { name: 'source_id', dataType: ['int'] }] };

    it('kept as they are when the current collection fits: later fields stay', async () => {
      const { wb } = setup();
      await import_text(wb, source('title,words,late'), 'articles.csv');
      const expected = Array.from({ length: count }, (_, i) => ({ title: `T ${i}, x`, words: i, ...(late(i) ? { late: late(i) } : {}) }));
      expect(state_of(wb).insert_text).toBe(JSON.stringify(expected, null, 2));
      expect(state_of(wb).import_notice).toBe('');
    });

    it('rewritten when the collection has the safe names: fields the first rows lacked are dropped', async () => {
      const { wb } = setup({ loaded_schema: { classes: [PEOPLE] }, selected_collection_name: 'People' });
      await import_text(wb, source('First Name,id,late'), 'people.csv');
      const expected = Array.from({ length: count }, (_, i) => ({ first_Name: `T ${i}, x`, source_id: String(i) }));
      expect(state_of(wb).import_notice).toBe('Renamed First Name to first_Name, id to source_id to match People.');
      expect(state_of(wb).insert_text).toBe(JSON.stringify(expected, null, 2));
    });

    it('object mode reads only the first row', async () => {
      const { wb } = setup({ insert_mode: 'object' });
      await import_text(wb, source('title,words,late'), 'articles.csv');
      expect(state_of(wb).insert_text).toBe('{\n  "title": "T 0, x",\n  "words": 0\n}');
    });
  });

  it('a million columns in one data row are bounded by the header', async () => {
    const { wb } = setup();
    await import_text(wb, 'title\nA' + ','.repeat(1_000_000) + '\nB', 'wide.csv');
    expect(JSON.parse(state_of(wb).insert_text)).toEqual([{ title: 'A' }, { title: 'B' }]);
  });
});

describe('json_depth', () => {
  it.each([
    ['1', 0],
    ['[]', 1],
    ['{"a": [1, {"b": []}]}', 4],
    ['["[[[", "\\"[["]', 1],
    ['[[]][[[]]]', 3],
  ])('%s', (text, depth) => expect(json_depth(text)).toBe(depth));
  it('stops counting past the limit', () => expect(json_depth('['.repeat(100), 5)).toBe(6));
});

describe('import_file', () => {
  it('reads the file with its name and type; a failure keeps the editor and shows its message', async () => {
    const { wb } = setup({ import_notice: 'old notice' });
    await import_file(wb, new File(['\uFEFFtitle\nA'], 'a.txt', { type: 'text/csv' }));
    expect(fields(state_of(wb))).toMatchObject({ text: '[\n  {\n    "title": "A"\n  }\n]', source: 'a.txt', notice: '' });
    await import_file(wb, new File(['[1, 2'], 'broken.json', { type: 'application/json' }));
    expect(state_of(wb).insert_text).toBe('[\n  {\n    "title": "A"\n  }\n]');
    expect(state_of(wb).insert_error).toMatch(/JSON/);
    expect(state_of(wb).import_progress).toBeNull();
  });

  it('a Windows-1252 file is read with its accented letters and the notice names the encoding', async () => {
    const { wb } = setup({ insert_mode: 'object' });
    const latin = new Uint8Array([...new TextEncoder().encode('title\n'), 0x43, 0x72, 0xe8, 0x6d, 0x65, 0x20, 0x62, 0x72, 0xfb, 0x6c, 0xe9, 0x65]);
    await import_file(wb, new File([latin], 'desserts.csv', { type: 'text/csv' }));
    expect(fields(state_of(wb))).toMatchObject({ text: '{\n  "title": "Crème brûlée"\n}', notice: 'Read as Windows-1252 because the text is not valid UTF-8.', error: '' });
  });

  it('does not clear an earlier error when it starts, and a CSV named .CSV is CSV whatever it holds', async () => {
    const { wb } = setup({ insert_error: 'earlier' });
    const seen: string[] = [];
    watch_field(wb, 'insert_error', (value) => seen.push(value));
    await import_file(wb, new File(['[{"title":"x"}]'], 'DATA.CSV'));
    expect(seen[0]).toBe('earlier');
    // The header is the one cell [{title:x}] and there are no data rows.
    expect([state_of(wb).insert_text, state_of(wb).import_source_name]).toEqual(['[]', 'DATA.CSV']);
  });
});

describe('import_url', () => {
  it('fetches the URL as the parser writes it, with GET and no headers, and names the source from the path', async () => {
    const { wb, calls } = setup({ import_url_text: '  HTTPS://Example.org/files/My%20Data.json?x=1  ', connection_type: 'cluster', api_key: 'k', provider_api_key: 'p' }, () =>
      reply(200, '[{"title":"A"}]', 'OK', 'application/json'),
    );
    await import_url(wb);
    expect(calls).toEqual([{ url: 'https://example.org/files/My%20Data.json?x=1', options: { method: 'GET', signal: expect.any(AbortSignal), max_body_bytes: MAX_SOURCE_BYTES } }]);
    expect(fields(state_of(wb))).toMatchObject({ source: 'URL: My Data.json', text: '[\n  {\n    "title": "A"\n  }\n]', error: '' });
    expect(state_of(wb).importing_url).toBe(false);
  });

  it('a CSV content type makes a JSON-looking text CSV', async () => {
    const { wb, calls } = setup({ import_url_text: 'https://example.org/export' }, (url) =>
      url.endsWith('/v1/schema') ? reply(200, '{}') : reply(200, '[a]\n1', 'OK', 'text/csv; charset=utf-8'),
    );
    await import_url(wb);
    // The column [a] fits no collection: a new one is created under the safe name a_.
    expect(JSON.parse(state_of(wb).insert_text)).toEqual([{ a_: '1' }]);
    expect(calls.map((c) => c.url)).toEqual(['https://example.org/export', 'http://localhost:8083/v1/schema']);
    expect(state_of(wb).import_notice).toBe('Created Export from export because the selected collection schema did not match. Renamed [a] to a_.');
  });

  it.each<[string, string, HttpResponse | Error, string]>([
    ['empty field', '   ', reply(200, ''), 'Enter a JSON or CSV URL to import.'],
    ['not a URL', 'example.org/data.json', reply(200, ''), 'Invalid URL'],
    ['another scheme', 'ftp://example.org/data.json', reply(200, ''), 'Import URL must start with http:// or https://.'],
    ['a refusal', 'https://example.org/data.json', reply(404, 'no', 'Not Found'), 'Import URL returned 404 Not Found'],
    ['a refusal without a reason phrase (HTTP/2)', 'https://example.org/data.json', reply(403, ''), 'Import URL returned 403 Forbidden'],
    ['blocked by the browser', 'https://example.org/data.json', new TypeError('Failed to fetch'), BLOCKED_URL_MESSAGE],
    ['NetworkError in any case', 'https://example.org/data.json', new TypeError('networkerror when attempting to fetch resource.'), BLOCKED_URL_MESSAGE],
    ['another transport failure', 'https://example.org/data.json', new Error('certificate expired'), 'certificate expired'],
    ['an empty reply', 'https://example.org/data.json', reply(200, ' '), 'Import source is empty.'],
  ])('%s', async (_, typed, answer, message) => {
    const { wb } = setup({ import_url_text: typed, import_notice: 'old', insert_result: { success_count: 1, failure_count: 0, errors: [] } }, () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    await import_url(wb);
    const s = state_of(wb);
    expect(s.insert_error).toContain(message);
    expect([s.insert_text, s.import_notice, s.insert_result, s.importing_url]).toEqual(['previous', '', null, false]);
  });

  it('sets its busy flag while it runs', async () => {
    let release: (r: HttpResponse) => void = () => undefined;
    const { wb } = setup({ import_url_text: 'http://example.org/a.csv' }, () => new Promise((resolve) => (release = resolve)));
    const running = import_url(wb);
    expect(state_of(wb).importing_url).toBe(true);
    release(reply(200, 'title\nA'));
    await running;
    expect(state_of(wb).importing_url).toBe(false);
    expect(state_of(wb).import_source_name).toBe('URL: a.csv');
  });
});

describe('an import into a new multi-tenant collection', () => {
  const TENANCY = { enabled: true, auto_creation: false, auto_activation: true, source: 'column' as const, column: 'customer', tenant: '' };
  const ALL = { auto_creation: true, auto_activation: true };
  const sent = (calls: { url: string; options: unknown }[]) =>
    calls.map(({ url, options }) => [(options as { method: string }).method, new URL(url).pathname, JSON.parse((options as { body: string }).body)]);
  // Enough rows that the CSV reader hands over the later ones after the collection was chosen.
  const csv = ['title,customer', ...Array.from({ length: 150 }, (_, i) => `t${i},${['acme', 'globex', 'initech'][Math.min(2, Math.floor(i / 60))]}`)].join('\n');

  it('a file that would be streamed is refused with the reason, sending nothing', async () => {
    const { wb, calls } = setup({ import_tenancy: TENANCY });
    await import_file(wb, new File(['{"title":"a","customer":"acme"}\n'], 'orders.jsonl'));
    expect([state_of(wb).insert_error, state_of(wb).stream, calls]).toEqual([STREAMED_TENANCY_MESSAGE, null, []]);
  });

  it('without automatic creation, the collection is created multi-tenant and then every tenant a row names, before the rows reach the editor', async () => {
    const { wb, calls } = setup();
    await import_text(wb, csv, 'orders.csv', '', { tenancy: TENANCY, support: ALL });
    expect(sent(calls)).toEqual([
      [
        'POST',
        '/v1/schema',
        expect.objectContaining({
          class: 'Orders',
          multiTenancyConfig: { enabled: true, autoTenantCreation: false, autoTenantActivation: true },
          properties: [expect.objectContaining({ name: 'title' })],
        }),
      ],
      ['POST', '/v1/schema/Orders/tenants', [{ name: 'acme' }, { name: 'globex' }, { name: 'initech' }]],
    ]);
    const rows = JSON.parse(state_of(wb).insert_text) as { class: string; tenant: string; properties: object }[];
    expect(rows).toHaveLength(150);
    expect(rows[0]).toEqual({ class: 'Orders', tenant: 'acme', properties: { title: 't0' } });
    expect(rows[149]).toEqual({ class: 'Orders', tenant: 'initech', properties: { title: 't149' } });
    expect(state_of(wb).selected_collection_name).toBe('Orders');
    expect(state_of(wb).import_notice).toBe('Created the multi-tenant Orders from orders.csv, each row in the tenant its column customer names. Created 3 tenants.');
  });

  it('with automatic creation, no tenant is created before the insert; one tenant for all rows of a JSON source', async () => {
    const { wb, calls } = setup();
    await import_text(wb, '[{"title": "a"}, {"title": "b"}]', 'orders.json', '', { tenancy: { ...TENANCY, auto_creation: true, source: 'one', tenant: 'acme' }, support: ALL });
    expect(sent(calls).map(([method, path]) => `${method} ${path}`)).toEqual(['POST /v1/schema']);
    expect(JSON.parse(state_of(wb).insert_text)).toEqual([
      { class: 'Orders', tenant: 'acme', properties: { title: 'a' } },
      { class: 'Orders', tenant: 'acme', properties: { title: 'b' } },
    ]);
    expect(state_of(wb).import_notice).toBe('Created the multi-tenant Orders from orders.json, every row in the tenant acme. The insert creates their tenant.');
  });

  it('a server without automatic creation gets the tenants created, whatever was chosen', async () => {
    const { wb, calls } = setup();
    await import_text(wb, '[{"title": "a", "customer": "acme"}]', 'orders.json', '', { tenancy: { ...TENANCY, auto_creation: true }, support: { auto_creation: false, auto_activation: false } });
    expect(sent(calls)).toEqual([
      ['POST', '/v1/schema', expect.objectContaining({ multiTenancyConfig: { enabled: true } })],
      ['POST', '/v1/schema/Orders/tenants', [{ name: 'acme' }]],
    ]);
  });

  it('rows without the tenant column fail the import before anything is created; a refused tenant shows in the server words', async () => {
    const missing = setup();
    await expect(import_text(missing.wb, '[{"title": "a"}]', 'orders.json', '', { tenancy: TENANCY, support: ALL })).rejects.toThrow('No row has the tenant column "customer".');
    expect(missing.calls).toEqual([]);
    // A CSV row read after the collection was made, without a tenant, stops the import before the editor is filled and any tenant is made.
    const later = setup();
    const long = ['title,customer', ...Array.from({ length: 20_000 }, (_, i) => `title number ${i},acme`), 'last,'].join('\n');
    await expect(import_text(later.wb, long, 'orders.csv', '', { tenancy: TENANCY, support: ALL })).rejects.toThrow(
      'Row 20,001 names no tenant in the column customer: every row of a multi-tenant collection needs one.',
    );
    expect(sent(later.calls).map(([method, path]) => `${method} ${path}`)).toEqual(['POST /v1/schema']);

    const refused = setup({}, (url) => (url.endsWith('/tenants') ? reply(422, '{"error":[{"message":"tenant name at index 0: bad"}]}') : reply(200, '{}')));
    await expect(import_text(refused.wb, '[{"title": "a", "customer": "b d"}]', 'orders.json', '', { tenancy: TENANCY, support: ALL })).rejects.toThrow(
      /^Unable to create the tenants of Orders: .*tenant name at index 0: bad/,
    );
  });
});
