// The database `make run` starts (scripts/run-database.ts): the real server keeps its data between runs and
// gets the demo collections only while it is empty; the sandbox runs when asked for or when the real server
// is not built.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { demoCollections } from '../../sandbox/src/demo.js';
import { startRunDatabase } from '../../scripts/run-database.js';
import { Cleanup } from '../harness.js';

const DEMO_CLASSES = demoCollections()
  .map((c) => String(c.definition.class))
  .sort();
const START_TIMEOUT_MS = 180_000;

const cleanup = new Cleanup();
afterEach(() => cleanup.run());

async function classes(url: string): Promise<string[]> {
  const { classes: list } = (await (await fetch(`${url}/v1/schema`)).json()) as { classes: { class: string }[] };
  return list.map((c) => c.class).sort();
}

describe('the database make run starts', () => {
  test(
    'the real server keeps its data between runs and gets the demo collections only while empty',
    async () => {
      const dataDir = mkdtempSync(path.join(os.tmpdir(), 'kestrin-run-data-'));
      cleanup.add({ close: async () => rmSync(dataDir, { recursive: true, force: true }) });
      const lines: string[] = [];
      const options = { host: '127.0.0.1', port: 0, dataDir, log: (line: string) => lines.push(line) };

      const first = await startRunDatabase(options);
      let firstRunning = true;
      cleanup.add({ close: async () => void (firstRunning && (await first.close())) });
      expect(first.kind).toBe('weaviate');
      expect(await classes(first.url)).toEqual(DEMO_CLASSES);
      const { objects } = (await (await fetch(`${first.url}/v1/objects?class=Article&limit=1`)).json()) as { objects: { id: string }[] };
      const removed = objects[0]!.id;
      expect((await fetch(`${first.url}/v1/objects/Article/${removed}`, { method: 'DELETE' })).status).toBe(204);
      await first.close();
      firstRunning = false;

      const second = cleanup.add(await startRunDatabase(options));
      expect(await classes(second.url)).toEqual(DEMO_CLASSES);
      expect((await fetch(`${second.url}/v1/objects/Article/${removed}`)).status).toBe(404);
      expect(lines.filter((line) => line.endsWith('(demo data loaded)'))).toHaveLength(1);
    },
    START_TIMEOUT_MS,
  );

  test(
    'KESTRIN_DB=cluster: three healthy nodes with the demo data, kept between runs on new ports',
    async () => {
      const dataDir = mkdtempSync(path.join(os.tmpdir(), 'kestrin-run-cluster-'));
      cleanup.add({ close: async () => rmSync(dataDir, { recursive: true, force: true }) });
      const lines: string[] = [];
      const options = { kind: 'cluster', host: '127.0.0.1', port: 0, dataDir, log: (line: string) => lines.push(line) };
      const nodes = async (url: string) =>
        ((await (await fetch(`${url}/v1/nodes`)).json()) as { nodes: { name: string; status: string }[] }).nodes.map((n) => `${n.name} ${n.status}`).sort();

      const first = await startRunDatabase(options);
      let firstRunning = true;
      cleanup.add({ close: async () => void (firstRunning && (await first.close())) });
      expect(first.kind).toBe('cluster');
      expect(await nodes(first.url)).toEqual(['node1 HEALTHY', 'node2 HEALTHY', 'node3 HEALTHY']);
      expect(await classes(first.url)).toEqual(DEMO_CLASSES);
      await first.close();
      firstRunning = false;

      const second = cleanup.add(await startRunDatabase(options));
      expect(await nodes(second.url)).toEqual(['node1 HEALTHY', 'node2 HEALTHY', 'node3 HEALTHY']);
      expect(await classes(second.url)).toEqual(DEMO_CLASSES);
      expect(lines.filter((line) => line.endsWith('(demo data loaded)'))).toHaveLength(1);
    },
    START_TIMEOUT_MS,
  );

  test.each([
    ['asked for', { kind: 'sandbox' }, []],
    ['the real server is not built', { version: 'v0.0.0' }, [expect.stringMatching(/^the real Weaviate server v0\.0\.0 could not be built \(none at .*\): starting the sandbox instead$/)]],
  ])('the sandbox with its demo data when %s', async (_when, choice, said) => {
    const lines: string[] = [];
    const database = cleanup.add(await startRunDatabase({ host: '127.0.0.1', port: 0, ...choice, log: (line) => lines.push(line) }));
    expect(database.kind).toBe('sandbox');
    expect(await classes(database.url)).toEqual(DEMO_CLASSES);
    expect(lines.slice(0, -1)).toEqual(said);
  });
});
