// Looking inside the data in the browser, written once for the sandbox and for the real server: the
// vectors on the cards against those stored, a search from an object and from a pasted vector, the scores
// of keyword and hybrid hits with the server's explanation, and the three searches side by side against
// the request log.

import type { BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { LoggedRequest } from '../sandbox/src/hooks.js';
import { call, openObjects, type Database } from './explorer_queries.js';

const hex = (i: number) => i.toString(16).padStart(12, '0');
export const gearId = (i: number) => `cccccccc-0000-4000-8000-${hex(i)}`;
export const plainId = (i: number) => `dddddddd-0000-4000-8000-${hex(i)}`;

const TITLES = [
  'red bicycle helmet', 'blue bicycle lock', 'mountain bicycle tyre', 'red rain jacket', 'warm winter jacket', 'camping tent for two',
  'camping stove', 'hiking boots', 'trail running shoes', 'red water bottle', 'steel water bottle', 'bicycle pump',
];
export const GEAR_COUNT = TITLES.length;

/** Four values of eighths, exact in float32: what the page shows must be what was stored, digit for digit. */
export const ownVector = (i: number) => [((i % 4) + 1) / 8, -((i % 3) + 1) / 8, (i + 1) / 8, 1 / 8];
const plainVector = (i: number) => [(i + 1) / 4, 1 - i / 8, 0.5];
/** A multi-vector of three rows (only where the server keeps multi-vectors). */
const multiVector = (i: number) => [[i / 8, 0.5], [0.25, i / 4], [1, 0]];

/**
 * `Gear`: a named vector made from its title by the transformers module (semantic and hybrid searches use
 * it) and one it brings along (`own`), with a multi-vector `rows` where asked; `Plain`: its own legacy vector.
 */
export async function loadVectorCollections(url: string, { multi = false } = {}): Promise<void> {
  const vectorConfig: Record<string, unknown> = {
    text: { vectorizer: { 'text2vec-transformers': { properties: ['title'] } }, vectorIndexType: 'hnsw' },
    own: { vectorizer: { none: {} }, vectorIndexType: 'hnsw' },
    ...(multi ? { rows: { vectorizer: { none: {} }, vectorIndexType: 'hnsw', vectorIndexConfig: { multivector: { enabled: true } } } } : {}),
  };
  await call(url, 'POST', '/v1/schema', { class: 'Gear', properties: [{ name: 'title', dataType: ['text'] }, { name: 'n', dataType: ['int'] }], vectorConfig });
  await call(url, 'POST', '/v1/schema', { class: 'Plain', vectorizer: 'none', properties: [{ name: 'label', dataType: ['text'] }] });
  const gear = TITLES.map((title, i) => ({ class: 'Gear', id: gearId(i), properties: { title, n: i }, vectors: { own: ownVector(i), ...(multi ? { rows: multiVector(i) } : {}) } }));
  const plain = [0, 1, 2].map((i) => ({ class: 'Plain', id: plainId(i), properties: { label: `plain ${i}` }, vector: plainVector(i) }));
  for (const objects of [gear, plain]) {
    const reply = (await call(url, 'POST', '/v1/batch/objects', { objects })) as unknown as { result?: { errors?: unknown } }[];
    expect(reply.filter((r) => r.result?.errors)).toEqual([]);
  }
}

/** The vectors the database holds for an object: its own as '', the named ones by name. */
async function storedVectors(url: string, collection: string, id: string): Promise<Record<string, unknown>> {
  const object = (await call(url, 'GET', `/v1/objects/${collection}/${id}?include=vector`)) as { vector?: number[]; vectors?: Record<string, unknown> };
  const own = object.vector !== undefined && object.vector.length > 0 ? { '': object.vector } : {};
  return { ...own, ...object.vectors };
}

/** The vectors a card shows in full, by the name it shows them under ('vector' for the object's own). */
async function cardVectors(page: Page, id: string): Promise<Record<string, unknown>> {
  const rows = page.getByRole('article', { name: `Object ${id}` }).locator('.vector-row');
  const out: Record<string, unknown> = {};
  for (const row of await rows.all()) {
    const name = (await row.getAttribute('data-vector'))!;
    out[name === 'vector' ? '' : name] = JSON.parse((await row.locator('.vector-values').textContent())!);
  }
  return out;
}

const searchButton = (page: Page) => page.getByRole('button', { name: 'Search', exact: true });
const settled = (page: Page) => searchButton(page).waitFor();
const cardIds = (page: Page) => page.locator('.object-card .object-id').allTextContents();

/** The GraphQL texts of the Get queries the page sent since `since`. */
async function sentQueries(db: Database, since: number): Promise<string[]> {
  const requests: LoggedRequest[] = await db.requests(since);
  return requests.filter((r) => r.method === 'POST' && r.path === '/v1/graphql').map((r) => (JSON.parse(r.body) as { query: string }).query).filter((q) => q.includes('Get'));
}

async function search(page: Page, mode: string, text: string): Promise<void> {
  await page.getByRole('radio', { name: mode, exact: true }).check();
  await page.locator('.search-text-input').fill(text);
  await searchButton(page).click();
  await settled(page);
}

/**
 * The vectors of every card, read by the listing (Browse) and by a Get query (a keyword search), are those
 * the database stores; each line says the shape, and a multi-vector its rows.
 */
export async function checkShownVectors(context: BrowserContext, uiUrl: string, db: Database, { multi = false } = {}): Promise<void> {
  for (const [collection, ids, word] of [['Gear', TITLES.map((_, i) => gearId(i)), 'bicycle'], ['Plain', [0, 1, 2].map(plainId), 'plain']] as const) {
    const { page, expectQuiet } = await openObjects(context, uiUrl, db, collection);
    await page.getByRole('combobox', { name: 'Limit' }).selectOption('25');
    await page.getByRole('checkbox', { name: 'Vectors' }).check();
    const since = await db.lastSeq();
    await searchButton(page).click();
    await settled(page);
    expect((await db.requests(since)).some((r) => r.path === '/v1/objects' && r.query.includes('include=vector'))).toBe(true);
    expect((await cardIds(page)).sort()).toEqual([...ids].sort());
    for (const id of ids) expect(await cardVectors(page, id), id).toEqual(await storedVectors(db.url, collection, id));

    const first = page.getByRole('article', { name: `Object ${ids[0]}` });
    const line = (name: string) => first.locator(`.vector-row[data-vector="${name}"] .vector-line`).textContent();
    if (collection === 'Plain') expect(await line('vector')).toBe('3 dims · norm 1.146 · [0.25, 1, 0.5]');
    else {
      expect(await line('own')).toBe('4 dims · norm 0.250 · [0.125, -0.125, 0.125, 0.125]');
      if (multi) expect(await line('rows')).toBe('3 × 2 multi-vector · [0, 0.5]');
    }
    // The JSON beside them holds the properties, not the vectors again.
    expect(await first.locator('.object-pre').textContent()).not.toContain('"vectors"');
    // A vector is copied whole.
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(uiUrl).origin });
    const own = collection === 'Plain' ? 'vector' : 'own';
    await first.locator(`.vector-row[data-vector="${own}"] summary`).click();
    await first.locator(`.vector-row[data-vector="${own}"]`).getByRole('button', { name: 'Copy vector' }).click();
    await first.getByRole('button', { name: 'Copied' }).waitFor();
    expect(JSON.parse(await page.evaluate(() => navigator.clipboard.readText()))).toEqual((await storedVectors(db.url, collection, ids[0]!))[own === 'vector' ? '' : own]);
    // The table shows each object's vectors as a column of names and shapes.
    await page.getByRole('radio', { name: 'Table', exact: true }).check();
    const cell = await page.locator('.object-table tbody tr').filter({ hasText: ids[0]! }).locator('td').last().textContent();
    if (collection === 'Plain') expect(cell).toBe('3');
    else expect(cell!.split(', ').sort()).toEqual(['own: 4', ...(multi ? ['rows: 3×2'] : []), 'text: 128']);
    await page.getByRole('radio', { name: 'Cards', exact: true }).check();

    // A Get query asks the vectors in `_additional` and shows the same.
    const asked = await db.lastSeq();
    await search(page, 'Keyword', word);
    const query = (await sentQueries(db, asked)).at(-1)!;
    if (collection === 'Plain') expect(query).toContain('_additional { id distance score vector }');
    else expect(/vectors \{ ([\w ]+) \}/.exec(query)?.[1]?.split(' ').sort()).toEqual(['own', ...(multi ? ['rows'] : []), 'text']);
    const found = await cardIds(page);
    expect(found.length).toBeGreaterThan(0);
    for (const id of found) expect(await cardVectors(page, id), id).toEqual(await storedVectors(db.url, collection, id));
    expectQuiet();
    await page.close();
  }
}

/** "Find similar" by a named vector finds the object itself first, at distance 0; a pasted vector finds its owner first. */
export async function checkFindSimilar(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Gear');
  await page.getByRole('checkbox', { name: 'Vectors' }).check();
  await searchButton(page).click();
  await settled(page);
  for (const i of [3, 7]) {
    await page.getByRole('radio', { name: 'Browse', exact: true }).check();
    await searchButton(page).click();
    await settled(page);
    const card = page.getByRole('article', { name: `Object ${gearId(i)}` });
    // The cards of the first page: scroll to the one asked for; it opens its `own` vector.
    await card.locator('.vector-row[data-vector="own"] summary').click();
    const since = await db.lastSeq();
    await card.getByRole('button', { name: 'Find similar by own' }).click();
    await page.locator('.object-card .hit-score').first().waitFor();
    await settled(page);
    expect((await sentQueries(db, since)).at(-1)).toContain(`nearObject: {id: "${gearId(i)}", targetVectors: ["own"]}`);
    expect((await cardIds(page))[0]).toBe(gearId(i));
    expect(await page.locator('.object-card .hit-score-value').first().textContent()).toBe('distance 0.0000');
    // Every hit says its distance, nearest first.
    const distances = (await page.locator('.object-card .hit-score-value').allTextContents()).map((t) => Number(t.replace('distance ', '')));
    expect(distances.length).toBe(await page.locator('.object-card').count());
    expect(distances).toEqual([...distances].sort((a, b) => a - b));
  }

  // A pasted vector: the object that holds it comes first.
  await page.getByRole('radio', { name: 'Vector', exact: true }).check();
  await page.getByRole('combobox', { name: 'Target vector' }).selectOption('own');
  const since = await db.lastSeq();
  await search(page, 'Vector', JSON.stringify(ownVector(5)));
  expect((await sentQueries(db, since)).at(-1)).toContain(`nearVector: {vector: ${JSON.stringify(ownVector(5))}, targetVectors: ["own"]}`);
  expect((await cardIds(page))[0]).toBe(gearId(5));

  // A vector that is no list of numbers sends nothing and says why.
  const before = await db.lastSeq();
  await search(page, 'Vector', '[1, "x"]');
  expect(await page.locator('.error-message').textContent()).toBe('Vector: paste a JSON list of numbers, such as [0.1, -0.2, 0.3].');
  expect(await sentQueries(db, before)).toEqual([]);
  expectQuiet();
  await page.close();
}

/** Keyword and hybrid hits show their score and, when asked, the server's explanation; hybrid sends its alpha and fusion. */
export async function checkScores(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Gear');
  await search(page, 'Keyword', 'bicycle');
  expect(await page.locator('.object-card .explain-score').count()).toBe(0);
  const scores = await page.locator('.object-card .hit-score-value').allTextContents();
  expect(scores.length).toBe(4);
  for (const score of scores) expect(score).toMatch(/^score \d+(\.\d+)?$/);

  await page.getByRole('checkbox', { name: 'Explain scores' }).check();
  let since = await db.lastSeq();
  await searchButton(page).click();
  await settled(page);
  expect((await sentQueries(db, since)).at(-1)).toContain('_additional { id distance score explainScore }');
  const first = page.locator('.object-card').first();
  await first.locator('.explain-score summary').click();
  expect(await first.locator('.explain-score pre').textContent()).toMatch(/bm25|BM25/);

  await page.getByRole('radio', { name: 'Hybrid', exact: true }).check();
  await page.getByRole('spinbutton', { name: 'Alpha' }).fill('0.25');
  await page.getByRole('spinbutton', { name: 'Alpha' }).press('Tab');
  await page.getByRole('combobox', { name: 'Fusion' }).selectOption('rankedFusion');
  since = await db.lastSeq();
  await searchButton(page).click();
  await settled(page);
  expect((await sentQueries(db, since)).at(-1)).toContain('hybrid: {query: "bicycle", alpha: 0.25, fusionType: rankedFusion, targetVectors: ["text"]}');
  const hybrid = await page.locator('.object-card .hit-score-value').allTextContents();
  expect(hybrid.length).toBeGreaterThan(0);
  for (const score of hybrid) expect(score).toMatch(/^score \d/);
  await page.locator('.object-card').first().locator('.explain-score summary').click();
  expect(await page.locator('.object-card').first().locator('.explain-score pre').textContent()).toContain('Hybrid');
  expectQuiet();
  await page.close();
}

/** The three columns each send their own search of the text, and the hits more than one finds are marked with the others. */
export async function checkSideBySide(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Gear');
  // A low certainty, so that the semantic column finds some of what the others find.
  await page.getByRole('radio', { name: 'Semantic', exact: true }).check();
  await page.getByRole('combobox', { name: 'Certainty' }).selectOption('0.5');
  await page.locator('.search-text-input').fill('red bicycle');
  const since = await db.lastSeq();
  await page.getByRole('button', { name: 'Side by side' }).click();
  const columns = { keyword: 'Keyword results', semantic: 'Semantic results', hybrid: 'Hybrid results' };
  for (const label of Object.values(columns)) await page.locator(`section[aria-label="${label}"][aria-busy="false"]`).waitFor();

  const queries = await sentQueries(db, since);
  expect(queries.map((q) => /Gear\((\w+):/.exec(q)?.[1]).sort()).toEqual(['bm25', 'hybrid', 'nearText']);
  const ids: Record<string, string[]> = {};
  for (const [mode, label] of Object.entries(columns)) {
    const column = page.getByRole('region', { name: label });
    expect(await column.getByRole('alert').count()).toBe(0);
    ids[mode] = await column.locator('.compare-hit').evaluateAll((hits) => hits.map((h) => h.getAttribute('data-id')!));
    expect(ids[mode]!.length, mode).toBeGreaterThan(0);
  }
  // Each column shows what its query finds, as the database answers it.
  for (const [mode, argument] of [['keyword', 'bm25: {query: "red bicycle"}'], ['hybrid', 'hybrid: {query: "red bicycle", alpha: 0.5, targetVectors: ["text"]}']] as const) {
    const reply = (await call(db.url, 'POST', '/v1/graphql', { query: `{ Get { Gear(${argument}, limit: 10) { _additional { id } } } }` })) as { data: { Get: { Gear: { _additional: { id: string } }[] } } };
    expect(ids[mode]).toEqual(reply.data.Get.Gear.map((o) => o._additional.id));
  }
  // Marked: exactly the hits found by more than one column, each naming the others.
  for (const [mode, label] of Object.entries(columns)) {
    const others = Object.keys(columns).filter((m) => m !== mode);
    const expected = ids[mode]!.filter((id) => others.some((m) => ids[m]!.includes(id)));
    const column = page.getByRole('region', { name: label });
    expect(await column.locator('.compare-hit.shared').evaluateAll((hits) => hits.map((h) => h.getAttribute('data-id')!)), mode).toEqual(expected);
    for (const id of expected) {
      const names = others.filter((m) => ids[m]!.includes(id)).map((m) => m[0]!.toUpperCase() + m.slice(1));
      expect(await column.locator(`.compare-hit[data-id="${id}"] .compare-hit-also`).textContent()).toBe(`also in ${names.join(', ')}`);
    }
  }
  expect(Object.values(ids).flat().length).toBeGreaterThan(new Set(Object.values(ids).flat()).size);

  // A search of the form shows its list again.
  await searchButton(page).click();
  await settled(page);
  expect(await page.locator('.side-by-side').count()).toBe(0);
  expect((await cardIds(page)).length).toBeGreaterThan(0);
  expectQuiet();
  await page.close();
}

/** Twelve objects whose vectors lie on a 4 x 3 grid in a plane: their map keeps the grid's order along each axis. */
const GRID = Array.from({ length: 12 }, (_, i) => ({ id: `eeeeeeee-0000-4000-8000-${hex(i)}`, col: i % 4, row: Math.floor(i / 4) }));

/** The centres of the separate blobs of colour drawn on the map's canvas, in CSS pixels. */
function blobCentres(page: Page): Promise<{ x: number; y: number }[]> {
  return page.locator('.map-canvas').evaluate((canvas: HTMLCanvasElement) => {
    const { width, height } = canvas;
    const pixels = canvas.getContext('2d')!.getImageData(0, 0, width, height).data;
    const seen = new Uint8Array(width * height);
    const centres: { x: number; y: number }[] = [];
    const ratio = width / canvas.clientWidth;
    for (let start = 0; start < width * height; start++) {
      if (seen[start] || pixels[start * 4 + 3] === 0) continue;
      let sx = 0, sy = 0, count = 0;
      const stack = [start];
      seen[start] = 1;
      while (stack.length > 0) {
        const at = stack.pop()!;
        const x = at % width, y = Math.floor(at / width);
        sx += x; sy += y; count++;
        for (const next of [at - 1, at + 1, at - width, at + width]) {
          if (next < 0 || next >= width * height || seen[next] || pixels[next * 4 + 3] === 0) continue;
          if (Math.abs((next % width) - x) > 1) continue;
          seen[next] = 1;
          stack.push(next);
        }
      }
      centres.push({ x: (sx / count + 0.5) / ratio, y: (sy / count + 0.5) / ratio });
    }
    return centres;
  });
}

/** The map draws one point per sampled object where its vector puts it; pointing shows the object, a click opens its card. */
export async function checkVectorMap(context: BrowserContext, uiUrl: string, db: Database): Promise<void> {
  await call(db.url, 'POST', '/v1/schema', { class: 'Grid', vectorizer: 'none', properties: [{ name: 'col', dataType: ['int'] }, { name: 'row', dataType: ['int'] }] });
  await call(db.url, 'POST', '/v1/batch/objects', {
    objects: GRID.map(({ id, col, row }) => ({ class: 'Grid', id, properties: { col, row }, vector: [col, 0.8 * row, 0] })),
  });
  const { page, expectQuiet } = await openObjects(context, uiUrl, db, 'Grid');
  await page.getByRole('radio', { name: 'Map', exact: true }).check();
  const since = await db.lastSeq();
  await page.getByRole('button', { name: 'Draw map' }).click();
  await page.locator('.map-canvas[data-points="12"]').waitFor();
  const sampled = (await db.requests(since)).filter((r) => r.path === '/v1/objects' && r.query.includes('include=vector'));
  expect(sampled.length).toBe(1);

  const centres = await blobCentres(page);
  expect(centres).toHaveLength(GRID.length);
  await page.locator('.map-canvas').scrollIntoViewIfNeeded();
  const box = (await page.locator('.map-canvas').boundingBox())!;
  const found: { x: number; y: number; col: number; row: number; id: string }[] = [];
  for (const centre of centres) {
    await page.mouse.move(box.x + centre.x, box.y + centre.y);
    const id = (await page.getByRole('tooltip').locator('.map-tooltip-id').textContent())!;
    const object = GRID.find((g) => g.id === id);
    expect(object, id).toBeDefined();
    found.push({ ...centre, ...object! });
  }
  expect(new Set(found.map((f) => f.id)).size).toBe(GRID.length);
  // Along each screen axis the grid's order holds (either way round): the point drawn is the object's.
  for (const [screen, grid] of [['x', 'col'], ['y', 'row']] as const) {
    const signs = new Set<number>();
    for (const a of found) for (const b of found) if (Math.abs(a[screen] - b[screen]) > 20 && a[grid] !== b[grid]) signs.add(Math.sign(a[screen] - b[screen]) * Math.sign(a[grid] - b[grid]));
    expect([...signs], screen).toHaveLength(1);
  }

  // A click opens the card of the object under the pointer.
  const picked = found[5]!;
  await page.mouse.click(box.x + picked.x, box.y + picked.y);
  const card = page.locator('.map-card').getByRole('article', { name: `Object ${picked.id}` });
  await card.waitFor();
  expect(await card.locator('.object-pre').textContent()).toContain(`"col": ${picked.col}`);

  // Coloured by a property: a colour per value in the legend.
  await page.getByRole('combobox', { name: 'Colour by' }).selectOption('col');
  expect(await page.getByRole('list', { name: 'Colours by col' }).locator('li').allTextContents()).toEqual(['0', '1', '2', '3']);
  expectQuiet();
  await page.close();
}
