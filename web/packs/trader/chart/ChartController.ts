// One chart of the trading pack over the charting library: the price series in one of three
// styles, indicator panes, drawings, its own time-axis labels, replay and snapshots.

import {
  AreaSeries,
  CandlestickSeries,
  ColorType,
  CrosshairMode,
  LineSeries,
  PriceScaleMode,
  createChart,
  type IChartApi,
  type ISeriesApi,
  type Logical,
  type LogicalRange,
  type MouseEventParams,
  type SeriesType,
  type Time,
  type UTCTimestamp,
} from 'lightweight-charts';
import { DrawingLayer } from '../drawings/DrawingLayer';
import type { DrawingObject } from '../drawings/objects';
import { roleColor, withAlpha, type ChartColors } from './colors';
import { BarColumns } from './columns';
import type { Bar, DecodedSeries } from './decode';
import type { LiveIndicators } from './live';
import { buildIndicators, fillDerivatives, fillIndicators, removeIndicators, seriesCount, tickIndicators, type IndicatorSeries } from './panes';
import { defaultIndicators, paneIndicators, type IndicatorFlags } from './tables';
import { TimeAxisLabels } from './TimeAxisLabels';

export type ChartStyle = 'candles' | 'line' | 'area';

export interface Readout extends Bar {
  change: number;
}

export interface ChartOptions {
  decimals?: number;
  compact?: boolean;
  interactive?: boolean;
}

type CrosshairListener = (readout: Readout | null) => void;
type RangeListener = (range: LogicalRange | null) => void;

const at = (t: number) => t as UTCTimestamp as Time;
const MA_AND_PANES: (keyof IndicatorFlags)[] = ['ema20', 'ema50', 'ema200', 'volume', 'rsi', 'macd', ...paneIndicators];

export class ChartController {
  private readonly chart: IChartApi;
  private main: ISeriesApi<SeriesType>;
  private readonly layer: DrawingLayer;
  private readonly axis = new TimeAxisLabels();
  private bars = new BarColumns();
  private shown = 0;
  private times: number[] = [];
  private step = 3600;
  private decimals: number;
  private style: ChartStyle = 'candles';
  private flags: IndicatorFlags = { ...defaultIndicators };
  private derivatives: DecodedSeries | null = null;
  private drawings: DrawingObject[] = [];
  private indicators: IndicatorSeries = {};
  private live: LiveIndicators | null = null;
  private crosshairListeners: CrosshairListener[] = [];
  private rangeListeners: RangeListener[] = [];
  private disposed = false;
  private readonly compact: boolean;

  constructor(
    container: HTMLElement,
    private colors: ChartColors,
    options: ChartOptions = {},
  ) {
    this.decimals = options.decimals ?? 2;
    this.compact = options.compact === true;
    const interactive = options.interactive !== false;
    this.chart = createChart(container, {
      autoSize: true,
      layout: {
        background: { type: ColorType.Solid, color: colors.background },
        textColor: colors.text,
        fontFamily: colors.font,
        fontSize: this.compact ? 10 : 11,
        attributionLogo: true,
        panes: { separatorColor: colors.grid, separatorHoverColor: withAlpha(colors.text, 0.2), enableResize: !this.compact },
      },
      grid: { vertLines: { color: withAlpha(colors.grid, 0.5) }, horzLines: { color: withAlpha(colors.grid, 0.5) } },
      crosshair: {
        mode: CrosshairMode.Normal,
        vertLine: { color: colors.crosshair, labelBackgroundColor: colors.labelBg },
        horzLine: { color: colors.crosshair, labelBackgroundColor: colors.labelBg },
      },
      rightPriceScale: { borderColor: colors.grid, scaleMargins: { top: 0.08, bottom: 0.08 } },
      timeScale: {
        borderColor: colors.grid,
        timeVisible: true,
        secondsVisible: false,
        rightOffset: 8,
        minBarSpacing: 0.4,
        tickMarkFormatter: () => '',
      },
      localization: { timeFormatter: (t: Time) => this.crosshairTime(Number(t)) },
      handleScroll: interactive,
      handleScale: interactive,
    });
    this.layer = new DrawingLayer(colors);
    this.axis.setStyle({ color: colors.text, font: colors.font, fontSize: this.compact ? 10 : 11 });
    this.main = this.addMain();
    this.chart.subscribeCrosshairMove(this.onCrosshair);
    this.chart.timeScale().subscribeVisibleLogicalRangeChange(this.onRange);
    this.indicators = buildIndicators(this.chart, colors, this.flags);
  }

  private crosshairTime(seconds: number): string {
    const d = new Date(seconds * 1000);
    const daily = this.step >= 86_400;
    return d.toLocaleString(undefined, daily ? { month: 'short', day: 'numeric', year: '2-digit' } : { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
  }

  private priceFormat() {
    return { type: 'price' as const, precision: this.decimals, minMove: 10 ** -this.decimals };
  }

  private mainOptions() {
    const c = this.colors;
    const entry = roleColor(c, 'entry');
    const common = { priceFormat: this.priceFormat(), priceLineColor: c.faint };
    if (this.style === 'candles') {
      return { ...common, upColor: c.up, downColor: c.down, wickUpColor: c.up, wickDownColor: c.down, borderVisible: false };
    }
    if (this.style === 'line') return { ...common, color: entry, lineWidth: 2 as const };
    return { ...common, lineColor: entry, topColor: withAlpha(entry, 0.28), bottomColor: withAlpha(entry, 0.02), lineWidth: 2 as const };
  }

  private addMain(): ISeriesApi<SeriesType> {
    const def = this.style === 'candles' ? CandlestickSeries : this.style === 'line' ? LineSeries : AreaSeries;
    const series = this.chart.addSeries(def as typeof LineSeries, this.mainOptions() as object) as ISeriesApi<SeriesType>;
    series.attachPrimitive(this.layer);
    series.attachPrimitive(this.axis);
    return series;
  }

  private point(b: Bar) {
    return this.style === 'candles'
      ? { time: at(b.time), open: b.open, high: b.high, low: b.low, close: b.close }
      : { time: at(b.time), value: b.close };
  }

  /** The library's points of the shown bars, made straight from the columns. */
  private points() {
    const { time, open, high, low, close } = this.bars;
    const candles = this.style === 'candles';
    return Array.from({ length: this.shown }, (_, i) =>
      candles ? { time: at(time[i]), open: open[i], high: high[i], low: low[i], close: close[i] } : { time: at(time[i]), value: close[i] },
    );
  }

  /** Puts the shown bars into every series and recomputes the indicators once. */
  private redraw(): void {
    this.main.setData(this.points() as never);
    this.times = Array.from(this.bars.time.subarray(0, this.shown));
    this.live = fillIndicators(this.indicators, this.bars, this.shown, this.times, this.colors, this.derivatives);
    this.layer.setMapper(this.times, this.step);
    this.axis.setTimes(this.times, this.step);
  }

  setBars(bars: BarColumns, stepMs: number, decimals: number, opts: { keepView?: boolean } = {}): void {
    this.bars = bars.slice();
    this.shown = this.bars.length;
    this.step = Math.max(1, Math.round(stepMs / 1000));
    this.decimals = decimals;
    this.main.applyOptions({ priceFormat: this.priceFormat() });
    this.layer.set(this.layer.objects, decimals);
    this.redraw();
    if (!opts.keepView) this.resetView();
  }

  prependOlder(older: BarColumns): void {
    const first = this.bars.length > 0 ? this.bars.time[0] : Infinity;
    const added = older.before(first);
    if (added.length === 0) return;
    const range = this.chart.timeScale().getVisibleLogicalRange();
    const replaying = this.shown < this.bars.length;
    this.bars = added.concat(this.bars);
    this.shown = replaying ? this.shown + added.length : this.bars.length;
    this.redraw();
    if (range) this.chart.timeScale().setVisibleLogicalRange({ from: range.from + added.length, to: range.to + added.length });
  }

  updateLast(b: Bar): void {
    const n = this.bars.length;
    const last = n > 0 ? this.bars.at(n - 1) : undefined;
    if (last && b.time < last.time) return;
    const replaying = this.shown < n;
    const appended = !last || b.time !== last.time;
    if (appended) this.bars.push(b);
    else this.bars.put(n - 1, b);
    if (replaying) return;
    this.shown = this.bars.length;
    if (!this.live || !last) {
      this.redraw();
      return;
    }
    // The bar before a new one is final now: take its close in, then look at the new close.
    if (appended) this.live.push(last.close);
    this.main.update(this.point(b) as never);
    tickIndicators(this.indicators, b, this.live.peek(b.close), this.colors);
    if (appended) {
      this.times.push(b.time);
      this.layer.setMapper(this.times, this.step);
      this.axis.setTimes(this.times, this.step);
    }
  }

  setDrawings(objects: DrawingObject[]): void {
    this.drawings = objects;
    this.layer.set(this.flags.fib ? objects : objects.filter((o) => o.role !== 'fibonacci'), this.decimals);
  }

  setPaneSeries(series: DecodedSeries | null): void {
    this.derivatives = series;
    fillDerivatives(this.indicators, this.times, this.colors, series);
  }

  setReplay(index: number | null, until: number | null): void {
    this.shown = index === null ? this.bars.length : Math.min(this.bars.length, Math.max(1, index + 1));
    this.layer.setUntil(index === null ? null : until);
    this.redraw();
  }

  setStyle(style: ChartStyle): void {
    if (style === this.style) return;
    this.main.detachPrimitive(this.layer);
    this.main.detachPrimitive(this.axis);
    this.chart.removeSeries(this.main);
    this.style = style;
    this.main = this.addMain();
    this.main.setData(this.points() as never);
  }

  setLog(on: boolean): void {
    this.chart.priceScale('right').applyOptions({ mode: on ? PriceScaleMode.Logarithmic : PriceScaleMode.Normal });
  }

  private rebuildIndicators(): void {
    removeIndicators(this.chart, this.indicators);
    this.indicators = buildIndicators(this.chart, this.colors, this.flags);
    this.live = fillIndicators(this.indicators, this.bars, this.shown, this.times, this.colors, this.derivatives);
  }

  setIndicators(flags: Partial<IndicatorFlags>): void {
    const next = { ...defaultIndicators, ...flags };
    const rebuild = MA_AND_PANES.some((k) => next[k] !== this.flags[k]);
    const fibChanged = next.fib !== this.flags.fib;
    this.flags = next;
    if (rebuild) this.rebuildIndicators();
    if (fibChanged) this.setDrawings(this.drawings);
  }

  setColors(colors: ChartColors): void {
    this.colors = colors;
    this.chart.applyOptions({
      layout: { background: { type: ColorType.Solid, color: colors.background }, textColor: colors.text, fontFamily: colors.font },
      grid: { vertLines: { color: withAlpha(colors.grid, 0.5) }, horzLines: { color: withAlpha(colors.grid, 0.5) } },
    });
    this.main.applyOptions(this.mainOptions() as object);
    this.layer.setColors(colors);
    this.axis.setStyle({ color: colors.text, font: colors.font });
    this.rebuildIndicators();
  }

  jumpTo(ms: number, before = 90, after = 30): void {
    const n = this.shown;
    if (n === 0) return;
    const seconds = ms / 1000;
    let i = this.bars.time.subarray(0, n).findIndex((t) => t >= seconds);
    if (i < 0) i = n - 1;
    this.chart.timeScale().setVisibleLogicalRange({ from: (i - before) as Logical, to: (i + after) as Logical });
  }

  /** Shows the bars from logical position `from` to `to`. */
  showRange(from: number, to: number): void {
    this.chart.timeScale().setVisibleLogicalRange({ from: from as Logical, to: to as Logical });
  }

  resetView(): void {
    const n = this.shown;
    this.chart.timeScale().setVisibleLogicalRange({ from: Math.max(0, n - 160) as Logical, to: (n + 8) as Logical });
  }

  snapshot(): string {
    return this.chart.takeScreenshot(true, false).toDataURL('image/png');
  }

  priceAt(y: number): number | null {
    return this.main.coordinateToPrice(y);
  }

  timeAt(x: number): number | null {
    const l = this.chart.timeScale().coordinateToLogical(x);
    return l === null ? null : Math.round(this.layer.mapper.time(l) * 1000);
  }

  xOf(ms: number): number | null {
    return this.layer.x(ms);
  }

  yOf(price: number): number | null {
    return this.layer.y(price);
  }

  get width(): number {
    return this.chart.timeScale().width();
  }

  get lastBar(): Bar | null {
    return this.shown > 0 ? this.bars.at(this.shown - 1) : null;
  }

  get stepMs(): number {
    return this.step * 1000;
  }

  /** Open times of every held bar, in ms. */
  get barTimesMs(): number[] {
    return Array.from(this.bars.time, (t) => t * 1000);
  }

  get barCount(): number {
    return this.bars.length;
  }

  get latest(): Readout | null {
    return this.shown > 0 ? this.readout(this.shown - 1) : null;
  }

  private readout(i: number): Readout {
    const b = this.bars.at(i);
    const prev = i > 0 ? this.bars.close[i - 1] : null;
    return { ...b, change: prev ? ((b.close - prev) / prev) * 100 : 0 };
  }

  setInteractive(on: boolean): void {
    this.chart.applyOptions({ handleScroll: on, handleScale: on });
  }

  onCrosshairMove(listener: CrosshairListener): () => void {
    this.crosshairListeners = [...this.crosshairListeners, listener];
    return () => {
      this.crosshairListeners = this.crosshairListeners.filter((l) => l !== listener);
    };
  }

  onVisibleRange(listener: RangeListener): () => void {
    this.rangeListeners = [...this.rangeListeners, listener];
    return () => {
      this.rangeListeners = this.rangeListeners.filter((l) => l !== listener);
    };
  }

  private readonly onCrosshair = (param: MouseEventParams<Time>) => {
    if (this.crosshairListeners.length === 0) return;
    let readout: Readout | null = null;
    if (param.time !== undefined) {
      const t = Number(param.time);
      let lo = 0;
      let hi = this.shown - 1;
      let found = -1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (this.bars.time[mid] <= t) {
          found = mid;
          lo = mid + 1;
        } else hi = mid - 1;
      }
      if (found >= 0) readout = this.readout(found);
    }
    for (const l of this.crosshairListeners) l(readout);
  };

  private readonly onRange = (range: LogicalRange | null) => {
    for (const l of this.rangeListeners) l(range);
  };

  get handles() {
    return {
      series: 1 + seriesCount(this.indicators),
      panes: this.disposed ? 0 : this.chart.panes().length,
      listeners: this.crosshairListeners.length + this.rangeListeners.length,
      bars: this.bars.length,
      drawings: this.drawings.length,
    };
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.chart.unsubscribeCrosshairMove(this.onCrosshair);
    this.chart.timeScale().unsubscribeVisibleLogicalRangeChange(this.onRange);
    this.crosshairListeners = [];
    this.rangeListeners = [];
    this.main.detachPrimitive(this.layer);
    this.main.detachPrimitive(this.axis);
    this.chart.remove();
    this.bars = new BarColumns();
    this.indicators = {};
    this.live = null;
  }
}
