// The indicator series of a chart: moving averages on the price pane, then one pane each for
// volume, RSI, MACD and the derivatives that are switched on.

import { HistogramSeries, LineSeries, LineStyle, type IChartApi, type ISeriesApi, type LineWidth, type Time, type UTCTimestamp } from 'lightweight-charts';
import { withAlpha, type ChartColors } from './colors';
import type { BarColumns } from './columns';
import type { Bar, DecodedSeries } from './decode';
import { emaSeries, macdSeries, rsiSeries } from './indicators';
import { LiveIndicators, type LivePoint } from './live';
import { paneHeights, type IndicatorFlags } from './tables';

type Line = ISeriesApi<'Line'>;
type Histogram = ISeriesApi<'Histogram'>;

export interface IndicatorSeries {
  ema20?: Line;
  ema50?: Line;
  ema200?: Line;
  volume?: Histogram;
  rsi?: Line;
  macdHist?: Histogram;
  macd?: Line;
  signal?: Line;
  oi?: Line;
  funding?: Histogram;
  spot?: Line;
  perp?: Line;
  cvd?: Line;
}

// The library draws fractional widths; its type lists only whole ones.
const w = (n: number) => n as LineWidth;
const quiet = { priceLineVisible: false, lastValueVisible: false, crosshairMarkerVisible: false } as const;
const paneLine = { priceLineVisible: false, lastValueVisible: true, crosshairMarkerVisible: false } as const;
const noDecimals = { type: 'price', precision: 0, minMove: 1 } as const;

/** Builds the series for `flags` (after the caller removed the old ones). */
export function buildIndicators(chart: IChartApi, c: ChartColors, flags: IndicatorFlags): IndicatorSeries {
  const s: IndicatorSeries = {};
  if (flags.ema20) s.ema20 = chart.addSeries(LineSeries, { ...quiet, color: c.ema20, lineWidth: w(1.2) });
  if (flags.ema50) s.ema50 = chart.addSeries(LineSeries, { ...quiet, color: c.ema50, lineWidth: w(1.2) });
  if (flags.ema200) s.ema200 = chart.addSeries(LineSeries, { ...quiet, color: c.ema200, lineWidth: w(1.4) });
  let pane = 0;
  const heights: number[] = [];
  const next = (height: number) => {
    heights.push(height);
    return ++pane;
  };
  if (flags.volume) {
    s.volume = chart.addSeries(HistogramSeries, { ...quiet, priceFormat: { type: 'volume' } }, next(paneHeights.volume));
  }
  if (flags.rsi) {
    s.rsi = chart.addSeries(LineSeries, { ...paneLine, color: c.rsi, lineWidth: w(1.3) }, next(paneHeights.rsi));
    for (const price of [70, 30]) {
      s.rsi.createPriceLine({ price, color: withAlpha(c.text, 0.35), lineWidth: 1, lineStyle: LineStyle.Dashed, axisLabelVisible: false });
    }
  }
  if (flags.macd) {
    const p = next(paneHeights.macd);
    s.macdHist = chart.addSeries(HistogramSeries, { ...quiet }, p);
    s.macd = chart.addSeries(LineSeries, { ...paneLine, color: c.macd, lineWidth: w(1.3) }, p);
    s.signal = chart.addSeries(LineSeries, { ...paneLine, color: c.signal, lineWidth: w(1.1) }, p);
  }
  if (flags.oi) s.oi = chart.addSeries(LineSeries, { ...paneLine, title: 'OI', color: c.roles.trend, lineWidth: w(1.5), priceFormat: noDecimals }, next(paneHeights.oi));
  if (flags.funding) {
    s.funding = chart.addSeries(HistogramSeries, { ...paneLine, title: 'Funding %/8h', priceFormat: { type: 'price', precision: 4, minMove: 0.0001 } }, next(paneHeights.funding));
  }
  if (flags.flow) {
    const p = next(paneHeights.flow);
    s.spot = chart.addSeries(LineSeries, { ...paneLine, title: 'Spot vol', color: c.roles.bull, priceFormat: noDecimals }, p);
    s.perp = chart.addSeries(LineSeries, { ...paneLine, title: 'Perp vol', color: c.roles.pattern, priceFormat: noDecimals }, p);
  }
  if (flags.cvd) s.cvd = chart.addSeries(LineSeries, { ...paneLine, title: 'CVD', color: c.macd, priceFormat: noDecimals }, next(paneHeights.cvd));
  const panes = chart.panes();
  heights.forEach((h, i) => panes[i + 1]?.setHeight(h));
  return s;
}

const at = (t: number) => t as UTCTimestamp as Time;

function line(times: readonly number[], values: ArrayLike<number>) {
  const out: { time: Time; value: number }[] = [];
  for (let i = 0; i < values.length; i++) if (Number.isFinite(values[i])) out.push({ time: at(times[i]), value: values[i] });
  return out;
}

const upDown = (c: ChartColors, up: boolean) => (up ? c.volumeUp : c.volumeDown);

/**
 * Fills every indicator series from the first `n` bars (those shown, at `times`); returns the live
 * state for the next tick.
 */
export function fillIndicators(
  s: IndicatorSeries,
  bars: BarColumns,
  n: number,
  times: readonly number[],
  c: ChartColors,
  derivatives: DecodedSeries | null,
): LiveIndicators {
  const closes = bars.close.subarray(0, n);
  s.ema20?.setData(line(times, emaSeries(closes, 20)));
  s.ema50?.setData(line(times, emaSeries(closes, 50)));
  s.ema200?.setData(line(times, emaSeries(closes, 200)));
  s.volume?.setData(Array.from({ length: n }, (_, i) => ({ time: at(times[i]), value: bars.volume[i], color: upDown(c, bars.close[i] >= bars.open[i]) })));
  s.rsi?.setData(line(times, rsiSeries(closes)));
  if (s.macd || s.signal || s.macdHist) {
    const m = macdSeries(closes);
    s.macd?.setData(line(times, m.macd));
    s.signal?.setData(line(times, m.signal));
    s.macdHist?.setData(line(times, m.histogram).map((p) => ({ ...p, color: upDown(c, p.value >= 0) })));
  }
  fillDerivatives(s, times, c, derivatives);
  return LiveIndicators.over(closes.subarray(0, Math.max(0, n - 1)));
}

/** Derivatives take only values at the time of a shown bar, skipping missing ones. */
export function fillDerivatives(s: IndicatorSeries, barTimes: readonly number[], c: ChartColors, d: DecodedSeries | null): void {
  const shown = new Set(barTimes);
  const pick = (values: readonly (number | null)[] | undefined) => {
    const out: { time: Time; value: number }[] = [];
    if (!d || !values) return out;
    d.time.forEach((t, i) => {
      const v = values[i];
      if (shown.has(t) && typeof v === 'number' && Number.isFinite(v)) out.push({ time: at(t), value: v });
    });
    return out;
  };
  s.oi?.setData(pick(d?.oi));
  s.funding?.setData(pick(d?.funding).map((p) => ({ ...p, color: upDown(c, p.value >= 0) })));
  s.spot?.setData(pick(d?.spot));
  s.perp?.setData(pick(d?.perp));
  s.cvd?.setData(pick(d?.cvd));
}

/** One live tick: the last bar's values appended or replaced, no series reset. */
export function tickIndicators(s: IndicatorSeries, b: Bar, p: LivePoint, c: ChartColors): void {
  const time = at(b.time);
  const put = (series: Line | undefined, value: number) => {
    if (series && Number.isFinite(value)) series.update({ time, value });
  };
  put(s.ema20, p.ema20);
  put(s.ema50, p.ema50);
  put(s.ema200, p.ema200);
  put(s.rsi, p.rsi);
  put(s.macd, p.macd);
  put(s.signal, p.signal);
  if (s.macdHist && Number.isFinite(p.histogram)) s.macdHist.update({ time, value: p.histogram, color: upDown(c, p.histogram >= 0) });
  s.volume?.update({ time, value: b.volume, color: upDown(c, b.close >= b.open) });
}

export function seriesCount(s: IndicatorSeries): number {
  return Object.values(s).filter(Boolean).length;
}

export function removeIndicators(chart: IChartApi, s: IndicatorSeries): void {
  for (const series of Object.values(s)) if (series) chart.removeSeries(series);
  for (let i = chart.panes().length - 1; i >= 1; i--) chart.removePane(i);
}
