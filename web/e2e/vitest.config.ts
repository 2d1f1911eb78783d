import { defineConfig } from 'vitest/config';

// End-to-end runs: one browser and one backend, tests in order, every wait bounded.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    // The real window has a run of its own (vitest.desktop.config.ts).
    exclude: ['e2e/desktopWindow.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
