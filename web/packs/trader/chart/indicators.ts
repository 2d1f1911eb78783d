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

/** The EMA of period n as a running step: seeded with the simple average of the first n inputs. */
class EmaStep {
  private count = 0;
  private sum = 0;
  private prev = NaN;
  private readonly k: number;

  constructor(private readonly n: number) {
    this.k = 2 / (n + 1);
  }

  next(v: number): number {
    this.count++;
    if (this.count < this.n) {
      this.sum += v;
      return NaN;
    }
    if (this.count === this.n) this.prev = (this.sum + v) / this.n;
    else this.prev = v * this.k + this.prev * (1 - this.k);
    return this.prev;
  }
}

export function macdSeries(values: readonly number[], fast = 12, slow = 26, signalN = 9): Macd {
  // One pass with the same arithmetic as emaSeries, without the intermediate lists.
  const n = values.length;
  const macd = new Array<number>(n);
  const signal = new Array<number>(n);
  const histogram = new Array<number>(n);
  const a = new EmaStep(fast);
  const b = new EmaStep(slow);
  const sig = new EmaStep(signalN);
  for (let i = 0; i < n; i++) {
    const x = a.next(values[i]);
    const y = b.next(values[i]);
    const m = x !== x || y !== y ? NaN : x - y;
    // The signal line starts with the first defined MACD value.
    const s = m !== m ? NaN : sig.next(m);
    macd[i] = m;
    signal[i] = s;
    histogram[i] = m - s;
  }
  return { macd, signal, histogram };
}
