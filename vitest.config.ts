// Unit tests: pure logic of the interface (ui/) and of the sandbox server
// (sandbox/), run in Node. Browser end-to-end tests have their own config in
// e2e/vitest.config.ts.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // JSX in *.test.tsx compiles to Preact's runtime, as in the interface build.
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  test: {
    include: ['ui/**/*.test.{ts,tsx}', 'sandbox/**/*.test.ts'],
    exclude: ['**/node_modules/**', 'build/**'],
    environment: 'node',
    // The machine has 2 cores; leave room for the sandbox servers some tests start.
    maxWorkers: 2,
  },
});
