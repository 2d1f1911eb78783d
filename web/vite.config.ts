import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { firstScreens } from './src/prerender';

// The build output is embedded into the shell at compile time, so file names must be stable
// content hashes (the shell computes script digests for the page policy from these files).
// The build time shown under Settings → About; SOURCE_DATE_EPOCH keeps a rebuild byte-identical.
const builtAt = new Date(process.env.SOURCE_DATE_EPOCH ? Number(process.env.SOURCE_DATE_EPOCH) * 1000 : Date.now()).toISOString();

export default defineConfig({
  plugins: [react(), firstScreens()],
  define: { __KORVI_BUILT_AT__: JSON.stringify(builtAt) },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    // CI machines have two cores shared by many workers; a slow run is not a failed one.
    testTimeout: 30_000,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
