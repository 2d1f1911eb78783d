import { defineConfig } from 'vitest/config';

// The real window driven through WebKitWebDriver: needs a display, a session bus and the built app.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    environment: 'node',
    include: ['e2e/desktopWindow.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
