// Desktop end-to-end tests: the test build of the desktop shell (build/cmake-test/kestrin-ui) in
// a virtual display, driven through WebKitWebDriver, against sandbox servers the tests start.
// scripts/test.sh runs them under xvfb-run; without a DISPLAY the harness starts Xvfb itself.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/desktop/**/*.e2e.test.ts'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    hookTimeout: 120_000,
    teardownTimeout: 60_000,
  },
});
