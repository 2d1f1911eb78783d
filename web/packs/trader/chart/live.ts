// Indicators kept up to date one bar at a time, so a live tick costs the same whatever the length
// of the history. Each step performs the very operations of the full computation in indicators.ts,
// in the same order, so the values are identical, not merely close.

class Ema {
  private readonly k: number;
  private count = 0;
  private sum = 0;
  private prev = NaN;

  constructor(private readonly n: number) {
    this.k = 2 / (n + 1);
  }

  /** The value a new input would give, without taking it in. */
  peek(v: number): number {
    if (this.count + 1 < this.n) return NaN;
    if (this.count + 1 === this.n) return (this.sum + v) / this.n;
    return v * this.k + this.prev * (1 - this.k);
  }

  push(v: number): number {
    const out = this.peek(v);
    if (this.count < this.n) this.sum += v;
    this.count++;
    this.prev = out;
    return out;
  }
}

class Rsi {
  private count = 0;
  private last = NaN;
  private gain = 0;
  private loss = 0;

  constructor(private readonly n: number) {}

  private step(v: number): { gain: number; loss: number; value: number } {
    const n = this.n;
    if (this.count === 0) return { gain: 0, loss: 0, value: NaN };
    const d = v - this.last;
    if (this.count <= n) {
      // Still summing the first n changes; the average comes at change n.
      let gain = this.gain + (d > 0 ? d : 0);
      let loss = this.loss - (d < 0 ? d : 0);
      if (this.count < n) return { gain, loss, value: NaN };
      gain /= n;
      loss /= n;
      return { gain, loss, value: rsiOf(gain, loss) };
    }
    const gain = (this.gain * (n - 1) + (d > 0 ? d : 0)) / n;
    const loss = (this.loss * (n - 1) + (d < 0 ? -d : 0)) / n;
    return { gain, loss, value: rsiOf(gain, loss) };
  }

  peek(v: number): number {
    return this.step(v).value;
  }

  push(v: number): number {
    const s = this.step(v);
    this.gain = s.gain;
    this.loss = s.loss;
    this.last = v;
    this.count++;
    return s.value;
  }
}

const rsiOf = (gain: number, loss: number) => (loss === 0 ? 100 : 100 - 100 / (1 + gain / loss));

export interface LivePoint {
  ema20: number;
  ema50: number;
  ema200: number;
  rsi: number;
  macd: number;
  signal: number;
  histogram: number;
}

/**
 * Every indicator over the closes taken in so far. `push` adds a finished close; `peek` gives the
 * values for a last close that may still change (a live bar) without taking it in.
 */
export class LiveIndicators {
  private ema20 = new Ema(20);
  private ema50 = new Ema(50);
  private ema200 = new Ema(200);
  private rsi = new Rsi(14);
  private fast = new Ema(12);
  private slow = new Ema(26);
  private signal = new Ema(9);

  static over(closes: ArrayLike<number>): LiveIndicators {
    const live = new LiveIndicators();
    for (let i = 0; i < closes.length; i++) live.push(closes[i]);
    return live;
  }

  private point(v: number, take: boolean): LivePoint {
    const f = take ? this.fast.push(v) : this.fast.peek(v);
    const s = take ? this.slow.push(v) : this.slow.peek(v);
    const macd = Number.isNaN(f) || Number.isNaN(s) ? NaN : f - s;
    // The signal line starts with the first defined MACD value.
    const signal = Number.isNaN(macd) ? NaN : take ? this.signal.push(macd) : this.signal.peek(macd);
    return {
      ema20: take ? this.ema20.push(v) : this.ema20.peek(v),
      ema50: take ? this.ema50.push(v) : this.ema50.peek(v),
      ema200: take ? this.ema200.push(v) : this.ema200.peek(v),
      rsi: take ? this.rsi.push(v) : this.rsi.peek(v),
      macd,
      signal,
      histogram: macd - signal,
    };
  }

  push(close: number): LivePoint {
    return this.point(close, true);
  }

  peek(close: number): LivePoint {
    return this.point(close, false);
  }
}
