// Bars held column by column, one typed array per field. A long history is then six allocations
// instead of an object per bar with its numbers boxed one by one, and the indicator maths reads the
// closes as they lie. Bar objects are made only where one bar is asked for.

import type { Bar } from './decode';

type Field = keyof Bar;
const FIELDS: readonly Field[] = ['time', 'open', 'high', 'low', 'close', 'volume'];

export class BarColumns {
  time: Float64Array;
  open: Float64Array;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
  volume: Float64Array;

  /** `length` bars, all fields 0 until written. The six columns share one buffer. */
  constructor(length = 0) {
    const buffer = new ArrayBuffer(length * FIELDS.length * Float64Array.BYTES_PER_ELEMENT);
    const column = (k: number) => new Float64Array(buffer, k * length * Float64Array.BYTES_PER_ELEMENT, length);
    this.time = column(0);
    this.open = column(1);
    this.high = column(2);
    this.low = column(3);
    this.close = column(4);
    this.volume = column(5);
  }

  static of(bars: readonly Bar[]): BarColumns {
    const out = new BarColumns(bars.length);
    bars.forEach((b, i) => out.put(i, b));
    return out;
  }

  get length(): number {
    return this.time.length;
  }

  /** Bar i as an object of its own. */
  at(i: number): Bar {
    return { time: this.time[i], open: this.open[i], high: this.high[i], low: this.low[i], close: this.close[i], volume: this.volume[i] };
  }

  toBars(): Bar[] {
    return Array.from({ length: this.length }, (_, i) => this.at(i));
  }

  /** Writes bar i. */
  put(i: number, b: Bar): void {
    for (const f of FIELDS) this[f][i] = b[f];
  }

  /** A copy of the bars from `from` up to `to`, apart from this one. */
  slice(from = 0, to = this.length): BarColumns {
    const out = new BarColumns(Math.max(0, Math.min(to, this.length) - from));
    for (const f of FIELDS) out[f].set(this[f].subarray(from, from + out.length));
    return out;
  }

  /** The bars whose time is before t, in their order: these very columns when that is all of them. */
  before(t: number): BarColumns {
    let count = 0;
    for (let i = 0; i < this.length; i++) if (this.time[i] < t) count++;
    if (count === this.length) return this;
    const out = new BarColumns(count);
    for (let i = 0, j = 0; i < this.length; i++) if (this.time[i] < t) out.copyFrom(j++, this, i);
    return out;
  }

  /** These bars followed by `after`. */
  concat(after: BarColumns): BarColumns {
    const out = new BarColumns(this.length + after.length);
    for (const f of FIELDS) {
      out[f].set(this[f]);
      out[f].set(after[f], this.length);
    }
    return out;
  }

  /**
   * Appends a bar. The columns are copied one longer: a chart appends one bar per bar length at
   * most, and exact lengths keep every column safe to hand out whole.
   */
  push(b: Bar): void {
    const n = this.length;
    const grown = this.concat(new BarColumns(1));
    grown.put(n, b);
    for (const f of FIELDS) this[f] = grown[f];
  }

  private copyFrom(i: number, from: BarColumns, j: number): void {
    for (const f of FIELDS) this[f][i] = from[f][j];
  }
}
