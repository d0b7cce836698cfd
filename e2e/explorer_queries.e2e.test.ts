// The Objects view's queries against the sandbox (the same checks run against the real server in
// e2e/real/explorer_queries.e2e.test.ts): every property of a filtered and sorted page, the pager of
// each query, Next at the result window, and a semantic search on a `dot` collection.

import { afterAll, beforeAll, beforeEach, describe, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import { checkDotSearch, checkResultWindow, checkSavedReference, checkWidePage, loadCollections, loadMany, PAGER_CASES, runPagerCase, type Database } from './explorer_queries.js';

const cleanup = new Cleanup();
let ui: UiServer;
let browser: BrowserSession;
let sandbox: Sandbox;
let db: Database;

beforeAll(async () => {
  ({ ui, browser, sandbox } = await startFixtures(cleanup));
  db = { url: sandbox.url, requests: (since) => sandboxRequests(sandbox, since), lastSeq: () => lastRequestSeq(sandbox) };
});
afterAll(() => cleanup.run());
beforeEach(async () => {
  await resetSandbox(sandbox);
  await loadCollections(sandbox.url);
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
    await loadMany(sandbox.url);
    await checkResultWindow(browser.context, ui.url, db);
  });

  test('a semantic search on a dot collection sends no certainty, and a largest distance when one is set', () => checkDotSearch(browser.context, ui.url, db));
});
