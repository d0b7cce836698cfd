// Browser end-to-end tests: the built interface (build/ui) in Debian's Chromium,
// driven by playwright-core, against sandbox servers started by the tests. One
// file at a time, since each starts a browser and servers of its own.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    // The desktop shell's tests, the real-server suite and the package tests have their own configs
    // (e2e/desktop/vitest.config.ts, e2e/real/vitest.config.ts, e2e/packages/vitest.config.ts).
    exclude: ['**/node_modules/**', 'e2e/desktop/**', 'e2e/real/**', 'e2e/packages/**'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
