// Looking inside the data against the real Weaviate server (the same checks as against the sandbox in
// e2e/insight.e2e.test.ts, with a multi-vector besides), through a recording proxy that gives the
// requests the page sent.

import { afterAll, beforeAll, beforeEach, describe, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import type { Database } from '../explorer_queries.js';
import { checkFindSimilar, checkScores, checkShownVectors, checkSideBySide, checkVectorMap, loadVectorCollections } from '../insight.js';
import { recordedDatabase, startRecordingProxy } from './proxy.js';
import { dropAllCollections, startRealServer, type WeaviateServer } from './servers.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let real: WeaviateServer;
let db: Database;

beforeAll(async () => {
  ui = cleanup.add(await serveUi());
  real = await startRealServer(cleanup);
  db = recordedDatabase(cleanup.add(await startRecordingProxy(real.url)));
  browser = cleanup.add(await launchBrowser());
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await dropAllCollections(real.url);
  await loadVectorCollections(real.url, { multi: true });
});

describe('inside the data', () => {
  test('the vectors on the cards are those stored, a multi-vector by its shape, read by the listing and by a search', () =>
    checkShownVectors(browser.context, ui.url, db, { multi: true }));
  test('find similar finds the object itself first; a pasted vector finds its owner', () => checkFindSimilar(browser.context, ui.url, db));
  test('keyword and hybrid hits show their score and the server\'s explanation', () => checkScores(browser.context, ui.url, db));
  test('three searches side by side, each sent, shared hits marked', () => checkSideBySide(browser.context, ui.url, db));
  test('the vector map draws a point per object where its vector puts it; pointing shows it, a click opens its card', () => checkVectorMap(browser.context, ui.url, db));
});
