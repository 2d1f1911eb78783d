// Indicator arithmetic over a list of closes; NaN where a value is not defined yet.

export function emaSeries(values: ArrayLike<number>, n: number): number[] {
  const out = new Array<number>(values.length).fill(NaN);
  if (values.length < n || n < 1) return out;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += values[i];
  const k = 2 / (n + 1);
  let prev = sum / n;
  out[n - 1] = prev;
  for (let i = n; i < values.length; i++) {
    prev = values[i] * k + prev * (1 - k);
    out[i] = prev;
  }
  return out;
}

const rsiOf = (gain: number, loss: number) => (loss === 0 ? 100 : 100 - 100 / (1 + gain / loss));

export function rsiSeries(values: ArrayLike<number>, n = 14): number[] {
  const out = new Array<number>(values.length).fill(NaN);
  if (values.length <= n) return out;
  let gain = 0;
  let loss = 0;
  for (let i = 1; i <= n; i++) {
    const d = values[i] - values[i - 1];
    if (d > 0) gain += d;
    else loss -= d;
  }
  gain /= n;
  loss /= n;
  out[n] = rsiOf(gain, loss);
  for (let i = n + 1; i < values.length; i++) {
    const d = values[i] - values[i - 1];
    gain = (gain * (n - 1) + (d > 0 ? d : 0)) / n;
    loss = (loss * (n - 1) + (d < 0 ? -d : 0)) / n;
    out[i] = rsiOf(gain, loss);
  }
  return out;
}

/** The three MACD lines, NaN where a line is not defined yet. */
export interface Macd {
  macd: Float64Array;
  signal: Float64Array;
  histogram: Float64Array;
}

/** Periods the recursive EMA below can seed: whole numbers from 1 up. */
const seedable = (n: number) => Number.isInteger(n) && n >= 1;

export function macdSeries(values: ArrayLike<number>, fast = 12, slow = 26, signalN = 9): Macd {
  // One pass in phases, with the arithmetic of emaSeries: each EMA sums its first inputs, seeds
  // with their average and then recurs. Splitting the pass where each line becomes defined keeps
  // the hot loop free of NaN checks; once a line is defined it stays defined (a NaN input makes it
  // NaN from there on, which the recurrence carries by itself). The lines are typed arrays: a
  // million doubles written into plain lists cost several times the arithmetic.
  const n = values.length;
  const macd = new Float64Array(n);
  const signal = new Float64Array(n);
  const histogram = new Float64Array(n);
  if (!seedable(fast) || !seedable(slow) || !seedable(signalN)) {
    for (const line of [macd, signal, histogram]) line.fill(NaN);
    return { macd, signal, histogram };
  }
  const kf = 2 / (fast + 1);
  const ks = 2 / (slow + 1);
  const kg = 2 / (signalN + 1);
  const line0 = Math.max(fast, slow) - 1;
  const signal0 = line0 + signalN - 1;
  macd.fill(NaN, 0, line0);
  signal.fill(NaN, 0, signal0);
  histogram.fill(NaN, 0, signal0);
  let sumF = 0;
  let sumS = 0;
  let emaF = NaN;
  let emaS = NaN;
  const ema = (v: number, count: number, period: number, sum: number, prev: number, k: number) =>
    count < period ? NaN : count === period ? (sum + v) / period : v * k + prev * (1 - k);
  // Before the line: both averages still seeding (or one of them recurring already).
  const head = Math.min(line0, n);
  for (let i = 0; i < head; i++) {
    const v = values[i];
    emaF = ema(v, i + 1, fast, sumF, emaF, kf);
    emaS = ema(v, i + 1, slow, sumS, emaS, ks);
    if (i + 1 < fast) sumF += v;
    if (i + 1 < slow) sumS += v;
  }
  let sumG = 0;
  let emaG = NaN;
  const signalEnd = Math.min(signal0, n);
  for (let i = line0; i < signalEnd; i++) {
    const v = values[i];
    emaF = ema(v, i + 1, fast, sumF, emaF, kf);
    emaS = ema(v, i + 1, slow, sumS, emaS, ks);
    const m = emaF - emaS;
    macd[i] = m;
    sumG += m;
  }
  if (signal0 < n) {
    // The signal seeds here with the average of the first signalN line values.
    const v = values[signal0];
    emaF = ema(v, signal0 + 1, fast, sumF, emaF, kf);
    emaS = ema(v, signal0 + 1, slow, sumS, emaS, ks);
    const m = emaF - emaS;
    emaG = (sumG + m) / signalN;
    macd[signal0] = m;
    signal[signal0] = emaG;
    histogram[signal0] = m - emaG;
  }
  // The hot loop: every line recurs.
  const rf = 1 - kf;
  const rs = 1 - ks;
  const rg = 1 - kg;
  for (let i = signal0 + 1; i < n; i++) {
    const v = values[i];
    emaF = v * kf + emaF * rf;
    emaS = v * ks + emaS * rs;
    const m = emaF - emaS;
    emaG = m * kg + emaG * rg;
    macd[i] = m;
    signal[i] = emaG;
    histogram[i] = m - emaG;
  }
  return { macd, signal, histogram };
}
