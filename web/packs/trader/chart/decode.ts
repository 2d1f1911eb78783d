// The backend's compact column formats for candles and derivatives series, decoded into bars.

import { BarColumns } from './columns';

export interface Bar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

export interface CandleColumns {
  t0?: number | null;
  step_ms?: number;
  dt?: number[];
  o?: number[];
  h?: number[];
  l?: number[];
  c?: number[];
  v?: number[];
  decimals?: number;
  stale?: boolean;
  data?: { stale?: boolean; note?: string | null };
}

export interface SeriesColumns {
  count?: number;
  t0?: number | null;
  step_ms?: number;
  dt?: number[];
  fields?: Partial<Record<'oi' | 'funding_8h_pct' | 'spot_volume' | 'perp_volume' | 'cvd', (number | null)[]>>;
}

export interface DecodedSeries {
  time: number[];
  oi: (number | null)[];
  funding: (number | null)[];
  spot: (number | null)[];
  perp: (number | null)[];
  cvd: (number | null)[];
}

/** Open times in ms: the first at t0, each later one `dt` steps (missing counts 1) after the one before. */
function timesOf(t0: number, step: number, dt: readonly number[] | undefined, count: number): number[] {
  const out = new Array<number>(count);
  let t = t0;
  for (let s = 0; s < count; s++) {
    if (s > 0) t += (dt?.[s - 1] ?? 1) * step;
    out[s] = t;
  }
  return out;
}

/** The bars of candle columns, kept as columns: no object per bar (see BarColumns). */
export function decodeCandles(cols: CandleColumns): BarColumns {
  const c = cols.c ?? [];
  const n = c.length;
  if (cols.t0 === null || cols.t0 === undefined || n === 0) return new BarColumns();
  // Columns are read once into locals: a long history decodes in one tight loop.
  const step = cols.step_ms ?? 0;
  const dt = cols.dt ?? [];
  const o = cols.o ?? c;
  const h = cols.h ?? c;
  const l = cols.l ?? c;
  const v = cols.v ?? [];
  const bars = new BarColumns(n);
  const { time, open, high, low, close, volume } = bars;
  let t = cols.t0;
  for (let s = 0; s < n; s++) {
    if (s > 0) t += (dt[s - 1] ?? 1) * step;
    const x = c[s];
    time[s] = Math.floor(t / 1000);
    open[s] = o[s] ?? x;
    high[s] = h[s] ?? x;
    low[s] = l[s] ?? x;
    close[s] = x;
    volume[s] = v[s] ?? 0;
  }
  return bars;
}

export function decodeSeries(cols: SeriesColumns): DecodedSeries {
  const f = cols.fields ?? {};
  const count = cols.count ?? Math.max(0, ...Object.values(f).map((l) => l?.length ?? 0));
  const time = timesOf(cols.t0 ?? 0, cols.step_ms ?? 0, cols.dt, count).map((ms) => Math.floor(ms / 1000));
  const col = (l: (number | null)[] | undefined) => Array.from({ length: count }, (_, i) => l?.[i] ?? null);
  return { time, oi: col(f.oi), funding: col(f.funding_8h_pct), spot: col(f.spot_volume), perp: col(f.perp_volume), cvd: col(f.cvd) };
}

/** Older bars that come before the first current bar, then the current bars. */
export function mergeOlderBars(current: BarColumns, older: BarColumns): BarColumns {
  if (current.length === 0) return older.slice();
  return older.before(current.time[0]).concat(current);
}
