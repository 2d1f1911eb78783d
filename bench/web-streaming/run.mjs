// Streaming render benchmark: node bench/web-streaming/run.mjs (from the repository root).
// Loads the web UI's markdown renderer through Vite in a jsdom page with React's production build.

import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '../../web');
const require = createRequire(path.join(webRoot, 'package.json'));

const { JSDOM } = require('jsdom');
const dom = new JSDOM('<!doctype html><html><body></body></html>', { pretendToBeVisual: true });
for (const key of ['window', 'document', 'navigator', 'HTMLElement', 'Node', 'Text', 'Element', 'MutationObserver']) {
  Object.defineProperty(globalThis, key, { value: dom.window[key], configurable: true, writable: true });
}
globalThis.IS_REACT_ACT_ENVIRONMENT = false;

process.env.NODE_ENV = 'production';
const { createServer } = await import(require.resolve('vite'));
const server = await createServer({
  root: webRoot,
  mode: 'production',
  configFile: false,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, fs: { allow: [path.resolve(webRoot, '..')] } },
  resolve: { dedupe: ['react', 'react-dom', 'react-markdown', 'remark-gfm', 'lucide-react'] },
  ssr: { noExternal: [] },
});
try {
  const bench = await server.ssrLoadModule(path.join(here, 'stream.tsx'));
  // A first full stream lets the engine compile the hot paths before anything is timed.
  const deltas = bench.streamWhole('streaming');
  const streaming = bench.measure('streaming', 15);
  const whole = bench.measure('whole', 3);
  const first = streaming.get(1);
  console.log(`${bench.PARAGRAPHS}-paragraph reply streamed as ${deltas} deltas; median of per-round mean ms per delta`);
  console.log('paragraph  block-wise  whole-text');
  for (const p of bench.SAMPLED) {
    console.log(`${String(p).padStart(9)}  ${streaming.get(p).toFixed(3).padStart(10)}  ${whole.get(p).toFixed(3).padStart(10)}`);
  }
  for (const p of bench.SAMPLED.slice(1)) {
    console.log(`ratio ${p}/1: block-wise ${(streaming.get(p) / first).toFixed(2)}x, whole-text ${(whole.get(p) / whole.get(1)).toFixed(2)}x`);
  }
  const ratio = streaming.get(bench.PARAGRAPHS) / first;
  console.log(ratio <= 1.5 ? `target met: 50 within 1.5x of 1 (${ratio.toFixed(2)}x)` : `target missed: ${ratio.toFixed(2)}x > 1.5x`);
} finally {
  await server.close();
}
