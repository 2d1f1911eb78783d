import { describe, expect, it } from 'vitest';
import { BarColumns } from './columns';
import { decodeCandles, decodeSeries, mergeOlderBars } from './decode';
import { emaSeries, macdSeries, rsiSeries } from './indicators';
import { LiveIndicators } from './live';
import { BarTimeMapper } from './mapper';
import { axisTicks, tickStep } from './axisTicks';
import { formatCompact, formatPrice, formatR, formatSignedPct, sparklinePath } from './format';
import { withAlpha } from './colors';

// A seeded random walk, so a failure names a series that can be run again.
function walk(seed: number, n: number): number[] {
  let s = seed >>> 0;
  const rnd = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const out: number[] = [];
  let p = 100;
  for (let i = 0; i < n; i++) {
    p = Math.max(1, p + (rnd() - 0.5) * 4);
    // Some flat steps, so RSI meets changes of exactly zero.
    out.push(rnd() < 0.1 && i > 0 ? out[i - 1] : p);
  }
  return out;
}

describe('decoding', () => {
  it('places bars by their dt gaps', () => {
    const bars = decodeCandles({ t0: 1000, step_ms: 60_000, dt: [1, 3], o: [1, 2, 3], h: [1, 2, 3], l: [1, 2, 3], c: [1, 2, 3] }).toBars();
    expect(bars.map((b) => b.time)).toEqual([1, 61, 241]);
    expect(bars[2].volume).toBe(0);
  });

  it('decodes every bar as its columns say, with missing opens, highs, lows and volumes and short gaps', () => {
    const c = walk(6, 40);
    const cols = { t0: 1_700_000_000_500, step_ms: 900_000, dt: [1, 4, 1, 96], o: c.slice(0, 30), h: c.map((x) => x + 1), l: c.slice(0, 5), c, v: [3, 0, 7] };
    const want = c.map((close, s) => ({
      time: Math.floor((cols.t0 + cols.step_ms * cols.dt.slice(0, s).reduce((a, d) => a + d, Math.max(0, s - cols.dt.length))) / 1000),
      open: cols.o[s] ?? close,
      high: close + 1,
      low: cols.l[s] ?? close,
      close,
      volume: cols.v[s] ?? 0,
    }));
    const bars = decodeCandles(cols);
    expect(bars.toBars()).toEqual(want);
    expect(bars.at(39)).toEqual(want[39]);
    expect(Array.from(bars.close)).toEqual(c);
  });

  it('gives no bars without t0 or closes', () => {
    expect(decodeCandles({ t0: null, c: [1] }).toBars()).toEqual([]);
    expect(decodeCandles({ t0: 5, c: [] }).toBars()).toEqual([]);
  });

  it('decodes series columns with a missing t0 as 0 and unknowns as null', () => {
    const s = decodeSeries({ count: 2, step_ms: 1000, fields: { oi: [5, null], cvd: [1] } });
    expect(s.time).toEqual([0, 1]);
    expect(s.oi).toEqual([5, null]);
    expect(s.cvd).toEqual([1, null]);
  });

  it('merges only the older bars before the current first one', () => {
    const bar = (time: number) => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 0 });
    const merge = (current: number[], older: number[]) => mergeOlderBars(BarColumns.of(current.map(bar)), BarColumns.of(older.map(bar))).toBars();
    expect(merge([10, 11], [8, 9, 10]).map((b) => b.time)).toEqual([8, 9, 10, 11]);
    expect(merge([], [1]).map((b) => b.time)).toEqual([1]);
  });
});

describe('indicators', () => {
  it('has no EMA 200 over 150 closes', () => {
    expect(emaSeries(walk(1, 150), 200).every(Number.isNaN)).toBe(true);
  });

  it('seeds the EMA with the simple average', () => {
    expect(emaSeries([1, 2, 3, 4], 3)).toEqual([NaN, NaN, 2, 3]);
  });

  it('gives RSI 100 for a strictly rising series', () => {
    const rsi = rsiSeries(Array.from({ length: 40 }, (_, i) => 10 + i));
    expect(rsi.slice(0, 14).every(Number.isNaN)).toBe(true);
    expect(rsi.slice(14)).toEqual(new Array(26).fill(100));
  });

  it('starts the MACD signal at index 33', () => {
    const { macd, signal, histogram } = macdSeries(walk(2, 60));
    expect(macd.findIndex((x) => !Number.isNaN(x))).toBe(25);
    expect(signal.findIndex((x) => !Number.isNaN(x))).toBe(33);
    expect(histogram[33]).toBe(macd[33] - signal[33]);
  });

  // MACD by its definition, composed from emaSeries: the line where both averages exist, the
  // signal as the EMA of the line from its first defined value.
  function macdByDefinition(closes: number[], fast: number, slow: number, sig: number) {
    const f = emaSeries(closes, fast);
    const s = emaSeries(closes, slow);
    const line = closes.map((_, i) => (Number.isNaN(f[i]) || Number.isNaN(s[i]) ? NaN : f[i] - s[i]));
    const first = line.findIndex((x) => !Number.isNaN(x));
    const signal = first < 0 ? line.map(() => NaN) : [...line.slice(0, first).fill(NaN), ...emaSeries(line.slice(first), sig)];
    return { macd: line, signal, histogram: line.map((m, i) => m - signal[i]) };
  }

  it.each([
    [12, 26, 9],
    [26, 12, 9],
    [5, 8, 3],
    [3, 3, 1],
  ])('MACD %i/%i/%i equals its definition on random series around every seeding edge', (fast, slow, sig) => {
    for (const n of [0, 1, 2, 7, 8, 10, 25, 26, 33, 34, 35, 120]) {
      const clean = walk(fast * 100 + n, n);
      // A gap in the closes (NaN) early and late: every line stays undefined from there on.
      const gapped = clean.map((v, i) => (i === 4 || i === 40 ? NaN : v));
      for (const closes of [clean, gapped]) {
        const got = macdSeries(closes, fast, slow, sig);
        const want = macdByDefinition(closes, fast, slow, sig);
        for (const key of ['macd', 'signal', 'histogram'] as const) {
          expect(Array.from(got[key]), `${key} over ${n}`).toEqual(want[key]);
        }
      }
    }
  });

  // Lengths around every seeding edge: EMA 9/12/20/26/50/200, RSI 14, the first signal at 33.
  const lengths = [1, 9, 12, 13, 14, 15, 20, 25, 26, 27, 33, 34, 50, 199, 200, 201, 350];
  it.each(lengths)('live updates over %i closes equal the full computation', (n) => {
    for (const seed of [3, 4, 5]) {
      const closes = walk(seed * 1000 + n, n);
      const full = { ema20: emaSeries(closes, 20), ema50: emaSeries(closes, 50), ema200: emaSeries(closes, 200), rsi: rsiSeries(closes), ...macdSeries(closes) };
      const live = new LiveIndicators();
      for (let i = 0; i < n; i++) {
        // A live bar is ticked a few times before it closes; only its last close counts.
        live.peek(closes[i] * 1.01);
        const peeked = live.peek(closes[i]);
        const point = live.push(closes[i]);
        expect(peeked).toEqual(point);
        for (const key of Object.keys(full) as (keyof typeof full)[]) {
          expect(Object.is(point[key], full[key][i]) || (Number.isNaN(point[key]) && Number.isNaN(full[key][i])), `${key}[${i}] of seed ${seed}`).toBe(true);
        }
      }
    }
  });
});

describe('bar-time mapper', () => {
  const mapper = new BarTimeMapper([0, 60, 300, 360], 60);
  it('interpolates inside a gap and extrapolates outside the bars', () => {
    expect(mapper.logical(180)).toBe(1.5);
    expect(mapper.index(180)).toBe(2);
    expect(mapper.logical(-120)).toBe(-2);
    expect(mapper.logical(480)).toBe(5);
    expect(mapper.time(1.5)).toBe(180);
    expect(mapper.time(5)).toBe(480);
    expect(mapper.time(-1)).toBe(-60);
    expect(new BarTimeMapper().logical(99)).toBe(0);
  });
});

describe('time-axis labels', () => {
  it('puts 15-minute bars 4 px apart on whole 6-hour boundaries', () => {
    expect(tickStep(4, 900).seconds).toBe(6 * 3600);
    const start = Date.UTC(2026, 5, 1) / 1000 + 7 * 900;
    const times = Array.from({ length: 400 }, (_, i) => start + i * 900);
    const ticks = axisTicks(times, 0, 399, 4, 900);
    expect(ticks.length).toBeGreaterThan(10);
    for (const t of ticks) {
      const d = new Date(times[t.index] * 1000);
      expect([d.getHours() % 6, d.getMinutes()]).toEqual([0, 0]);
    }
    expect(ticks[0].text).toMatch(/Jun/);
    expect(ticks[1].text).toMatch(/^\d\d:00$/);
  });
});

describe('formatters', () => {
  it.each([
    [formatSignedPct(-1.25), '−1.3%'],
    [formatSignedPct(0), '0.0%'],
    [formatSignedPct(2.5, 2), '+2.50%'],
    [formatR(-0.5), '−0.50R'],
    [formatCompact(1500), '1.5K'],
    [formatCompact(9.5), '9.50'],
    [formatCompact(12), '12'],
    [formatCompact(2_500_000_000), '2.50B'],
    [formatPrice(1234.5, 2), '1,234.50'],
    [formatPrice(NaN, 2), '–'],
    [withAlpha('#abc', 0.5), 'rgba(170, 187, 204, 0.5)'],
    [withAlpha('rgb(1, 2, 3)', 0.2), 'rgba(1, 2, 3, 0.2)'],
    [withAlpha('red', 0.2), 'red'],
    [sparklinePath([1, 3], 72, 22), 'M0.0,21.0 L72.0,1.0'],
    [sparklinePath([1]), ''],
  ])('%s is %s', (got, want) => {
    expect(got).toBe(want);
  });
});
