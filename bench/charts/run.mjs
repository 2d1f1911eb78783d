// The trading pack's chart maths at the sizes a long history reaches: decoding and the indicators
// over a million bars, the bar-time mapper, one time-axis pass, live ticks kept in step against a
// full recompute per tick, label placement and back-fill merges. Prints rates and ratios beside
// the machine's load.
//
//   node bench/charts/run.mjs        (from the repository root, after `npm ci` in web/)

import { loadavg } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.resolve(here, '../../web');
const require = createRequire(path.join(webRoot, 'package.json'));

const { createServer } = await import(require.resolve('vite'));
const vite = await createServer({ root: webRoot, configFile: false, logLevel: 'error', appType: 'custom', server: { middlewareMode: true, hmr: false } });
const load = (p) => vite.ssrLoadModule(path.join(webRoot, 'packs/trader', p));
const { decodeCandles, mergeOlderBars } = await load('chart/decode.ts');
const { emaSeries, rsiSeries, macdSeries } = await load('chart/indicators.ts');
const { LiveIndicators } = await load('chart/live.ts');
const { BarTimeMapper } = await load('chart/mapper.ts');
const { axisTicks } = await load('chart/axisTicks.ts');
const { placeLabels } = await load('drawings/labels.ts');

let seed = 7;
const rnd = () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32);

function columns(n) {
  const c = new Array(n);
  const dt = new Array(n - 1);
  let p = 100;
  for (let i = 0; i < n; i++) {
    p = Math.max(1, p * (1 + (rnd() - 0.5) * 0.02));
    c[i] = p;
    if (i > 0) dt[i - 1] = rnd() < 0.03 ? 3 : 1;
  }
  return { t0: 1_600_000_000_000, step_ms: 3_600_000, dt, o: c, h: c.map((x) => x * 1.002), l: c.map((x) => x * 0.998), c, v: c.map(() => 100) };
}

/** Best of a few runs, in ms. */
function time(fn, runs = 3) {
  let best = Infinity;
  for (let r = 0; r < runs; r++) {
    const t = performance.now();
    fn();
    best = Math.min(best, performance.now() - t);
  }
  return best;
}

const rate = (count, ms) => `${((count / ms) * 1000 / 1e6).toFixed(1)} M/s`;
const lines = [];
const say = (s) => {
  lines.push(s);
  console.log(s);
};

const N = 1_000_000;
const cols = columns(N);
// Warm-up on smaller inputs first, so the measured runs time the optimised code.
for (const n of [1_000, 10_000, 100_000]) decodeCandles({ ...cols, c: cols.c.slice(0, n) });
let bars = null;
const decodeMs = time(() => (bars = decodeCandles(cols)), 5);
// The indicators read the close column, as the chart hands it to them.
const closes = bars.close;
say(`decode ${N} bars: ${decodeMs.toFixed(1)} ms, ${rate(N, decodeMs)} bars (target 10 M/s)`);
say(`EMA 20 over ${N}: ${rate(N, time(() => emaSeries(closes, 20)))} bars`);
say(`RSI 14 over ${N}: ${rate(N, time(() => rsiSeries(closes, 14)))} bars`);
say(`MACD 12/26/9 over ${N}: ${rate(N, time(() => macdSeries(closes)))} bars`);

const times = Array.from(bars.time);
const mapper = new BarTimeMapper(times, 3600);
const probes = Array.from({ length: N }, () => times[0] + rnd() * (times[N - 1] - times[0]));
let sink = 0;
say(`mapper: ${N} lookups at ${rate(N, time(() => { for (const t of probes) sink += mapper.logical(t); }))}`);

const visible = times.slice(0, 5000);
const axisMs = time(() => axisTicks(visible, 0, 4999, 0.3, 3600), 10);
say(`time axis: one pass over 5,000 visible bars in ${axisMs.toFixed(2)} ms`);

// Live ticks on a long history: 1,000 updates of the last bar, four ticks per bar.
const H = 100_000;
const history = Array.from(closes.subarray(0, H));
const ticks = Array.from({ length: 1000 }, (_, i) => history[H - 1] * (1 + (i % 7) * 0.001));
const keys = ['ema20', 'ema50', 'ema200', 'rsi', 'macd', 'signal', 'histogram'];
let liveOut = [];
const liveMs = time(() => {
  const live = LiveIndicators.over(history.slice(0, -1));
  liveOut = [];
  for (let i = 0; i < ticks.length; i++) {
    if (i % 4 === 0 && i > 0) live.push(ticks[i - 1]);
    liveOut.push(live.peek(ticks[i]));
  }
}, 1);
let fullOut = [];
const fullMs = time(() => {
  const series = history.slice(0, -1);
  fullOut = [];
  for (let i = 0; i < ticks.length; i++) {
    if (i % 4 === 0 && i > 0) series.push(ticks[i - 1]);
    const all = [...series, ticks[i]];
    const m = macdSeries(all);
    const last = all.length - 1;
    fullOut.push({ ema20: emaSeries(all, 20)[last], ema50: emaSeries(all, 50)[last], ema200: emaSeries(all, 200)[last], rsi: rsiSeries(all)[last], macd: m.macd[last], signal: m.signal[last], histogram: m.histogram[last] });
  }
}, 1);
const same = fullOut.every((f, i) => keys.every((k) => Object.is(f[k], liveOut[i][k])));
say(`live: 1,000 updates on ${H} bars: in step ${liveMs.toFixed(1)} ms (including the ${H}-bar start), full recompute ${fullMs.toFixed(0)} ms: ${(fullMs / liveMs).toFixed(0)}x (target 50x), identical output: ${same}`);

const boxes = Array.from({ length: 500 }, (_, i) => ({ id: `l${i}`, text: 'x', color: '#fff', priority: 1 + (i % 5), anchorX: 0, anchorY: 0, align: 'left', x: (i * 37) % 900, y: (i * 53) % 580, width: 70, height: 17 }));
const labelMs = time(() => placeLabels(boxes, 600, false), 10);
say(`labels: 500 candidates placed in ${labelMs.toFixed(2)} ms`);

const page = bars.slice(500_000, 501_500);
const older = bars.slice(498_500, 500_000);
const mergeMs = time(() => {
  let current = page;
  for (let i = 0; i < 100; i++) current = mergeOlderBars(page, older);
  sink += current.length;
});
say(`back-fill: 100 merges of 1,500 bars in ${mergeMs.toFixed(2)} ms`);
// Reading the sink keeps the measured loops from being optimised away.
if (!Number.isFinite(sink)) say('(the mapper gave a non-finite position)');
say(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
await vite.close();
