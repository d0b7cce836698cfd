// Package tests: the browser extension (build/extension) loaded into Debian's Chromium, with a window
// in the virtual display that scripts/test.sh starts (without a DISPLAY the test starts Xvfb itself).
// The Debian package has its own test, e2e/packages/deb.test.sh.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/packages/**/*.e2e.test.ts'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 90_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
