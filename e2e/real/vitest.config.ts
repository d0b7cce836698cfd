// The real-server suite: the side-by-side conformance of the sandbox with each real Weaviate
// server release, the generated side-by-side suite, the database `make run` starts, and the
// workbench's browser flows against the newest release. Needs the servers built by
// scripts/install-deps.sh --test (scripts/test.sh skips the suite, or fails it on CI, when the
// newest is not). One file at a time: each starts servers and a browser of its own.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/real/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    hookTimeout: 180_000,
    teardownTimeout: 30_000,
  },
});
