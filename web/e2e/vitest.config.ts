import { defineConfig } from 'vitest/config';

// End-to-end runs: one browser and one backend, tests in order, every wait bounded.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/pageBuild.setup.ts'],
    // The real window's tests have a run of their own (vitest.desktop.config.ts).
    exclude: ['e2e/desktop*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
