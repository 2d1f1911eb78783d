// Times to logical bar positions and back, across gaps in the bar sequence, so that drawings and
// axis labels land on the right bars even where weekends or outages leave holes.

export class BarTimeMapper {
  constructor(
    private times: readonly number[] = [],
    private step = 3600,
  ) {}

  set(times: readonly number[], step: number): void {
    this.times = times;
    this.step = step > 0 ? step : 1;
  }

  get count(): number {
    return this.times.length;
  }

  /** The logical position of a time in seconds; extrapolated with the step outside the bars. */
  logical(t: number): number {
    const ts = this.times;
    const n = ts.length;
    if (n === 0) return 0;
    if (t <= ts[0]) return (t - ts[0]) / this.step;
    if (t >= ts[n - 1]) return n - 1 + (t - ts[n - 1]) / this.step;
    let lo = 0;
    let hi = n - 1;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (ts[mid] <= t) lo = mid;
      else hi = mid;
    }
    return lo + (t - ts[lo]) / (ts[hi] - ts[lo]);
  }

  index(t: number): number {
    const n = this.times.length;
    if (n === 0) return 0;
    return Math.min(n - 1, Math.max(0, Math.round(this.logical(t))));
  }

  /** The time in seconds at a logical position. */
  time(l: number): number {
    const ts = this.times;
    const n = ts.length;
    if (n === 0) return l * this.step;
    if (l <= 0) return ts[0] + l * this.step;
    if (l >= n - 1) return ts[n - 1] + (l - (n - 1)) * this.step;
    const i = Math.floor(l);
    return ts[i] + (l - i) * (ts[i + 1] - ts[i]);
  }
}
