// The Objects view's queries against the real Weaviate server (the same checks as against the sandbox in
// e2e/explorer_queries.e2e.test.ts), through a recording proxy that gives the requests the page sent.

import { afterAll, beforeAll, beforeEach, describe, test } from 'vitest';
import { Cleanup, launchBrowser, serveUi, type BrowserSession, type UiServer } from '../harness.js';
import { checkDotSearch, checkResultWindow, checkSavedReference, checkWidePage, loadCollections, loadMany, PAGER_CASES, runPagerCase, type Database } from '../explorer_queries.js';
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
  await loadCollections(real.url);
});

describe('a page of every property', () => {
  test('a filtered and sorted page of twelve properties, nested objects and a reference holds the listing\'s values in cards, table and CSV', () =>
    checkWidePage(browser.context, ui.url, db));

  test('saving a filtered card keeps its reference single: the server adds every reference a PATCH names', () => checkSavedReference(browser.context, ui.url, db));
});

describe('the pager belongs to its query', () => {
  test.each(PAGER_CASES.map((c) => [c.name, c] as const))('%s', (_name, c) => runPagerCase(browser.context, ui.url, db, c));
});

describe('searches', () => {
  test('Next stops at the result window of 10,000 and says why', async () => {
    await loadMany(real.url);
    await checkResultWindow(browser.context, ui.url, db);
  }, 180_000);

  test('a semantic search on a dot collection sends no certainty, and a largest distance when one is set', () => checkDotSearch(browser.context, ui.url, db));
});
