import { defineConfig } from 'vitest/config';

// The real window driven through WebKitWebDriver: needs a display, a session bus and the built app.
// Each file's app takes the backend's usual port, so the files run one after another.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    environment: 'node',
    include: ['e2e/desktopWindow.e2e.ts', 'e2e/desktopTalk.e2e.ts', 'e2e/desktopShell.e2e.ts', 'e2e/desktopWayland.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
