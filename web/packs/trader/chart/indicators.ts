// Indicator arithmetic over a list of closes; NaN where a value is not defined yet.

export function emaSeries(values: readonly number[], n: number): number[] {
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

export function rsiSeries(values: readonly number[], n = 14): number[] {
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

export interface Macd {
  macd: number[];
  signal: number[];
  histogram: number[];
}

export function macdSeries(values: readonly number[], fast = 12, slow = 26, signalN = 9): Macd {
  const a = emaSeries(values, fast);
  const b = emaSeries(values, slow);
  const macd = a.map((x, i) => (Number.isNaN(x) || Number.isNaN(b[i]) ? NaN : x - b[i]));
  const first = macd.findIndex((x) => !Number.isNaN(x));
  const signal = new Array<number>(values.length).fill(NaN);
  if (first >= 0) {
    const sig = emaSeries(macd.slice(first), signalN);
    for (let i = 0; i < sig.length; i++) signal[first + i] = sig[i];
  }
  const histogram = macd.map((x, i) => x - signal[i]);
  return { macd, signal, histogram };
}
