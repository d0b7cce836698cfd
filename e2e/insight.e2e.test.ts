// Looking inside the data against the sandbox (the same checks run against the real server in
// e2e/real/insight.e2e.test.ts): vectors on the cards, find similar, scores, the searches side by side.

import { afterAll, beforeAll, beforeEach, describe, test } from 'vitest';
import { Cleanup, lastRequestSeq, resetSandbox, sandboxRequests, startFixtures, type BrowserSession, type Sandbox, type UiServer } from './harness.js';
import type { Database } from './explorer_queries.js';
import { checkFindSimilar, checkScores, checkShownVectors, checkSideBySide, checkVectorMap, loadVectorCollections } from './insight.js';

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
  await loadVectorCollections(sandbox.url);
});

describe('inside the data', () => {
  test('the vectors on the cards are those stored, read by the listing and by a search', () => checkShownVectors(browser.context, ui.url, db));
  test('find similar finds the object itself first; a pasted vector finds its owner', () => checkFindSimilar(browser.context, ui.url, db));
  test('keyword and hybrid hits show their score and the server\'s explanation', () => checkScores(browser.context, ui.url, db));
  test('three searches side by side, each sent, shared hits marked', () => checkSideBySide(browser.context, ui.url, db));
  test('the vector map draws a point per object where its vector puts it; pointing shows it, a click opens its card', () => checkVectorMap(browser.context, ui.url, db));
});
