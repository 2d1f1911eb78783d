// The time axis' labels, drawn by the chart itself rather than the library, so they follow local
// time boundaries and stay right across gaps in the bars.

import type { IChartApi, IPrimitivePaneRenderer, IPrimitivePaneView, ISeriesPrimitive, Logical, SeriesAttachedParameter, Time } from 'lightweight-charts';
import { axisTicks } from './axisTicks';

type Target = Parameters<IPrimitivePaneRenderer['draw']>[0];

export interface AxisStyle {
  color: string;
  font: string;
  fontSize: number;
}

export class TimeAxisLabels implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null;
  private requestUpdate: (() => void) | null = null;
  private times: readonly number[] = [];
  private step = 3600;
  private style: AxisStyle = { color: '#98a0ad', font: 'system-ui, sans-serif', fontSize: 11 };
  private readonly view: IPrimitivePaneView = { renderer: () => ({ draw: (target: Target) => this.draw(target) }) };
  private readonly views = [this.view];

  attached(param: SeriesAttachedParameter<Time>): void {
    this.chart = param.chart as IChartApi;
    this.requestUpdate = param.requestUpdate;
  }

  detached(): void {
    this.chart = null;
    this.requestUpdate = null;
  }

  timeAxisPaneViews(): readonly IPrimitivePaneView[] {
    return this.views;
  }

  setTimes(times: readonly number[], step: number): void {
    this.times = times;
    this.step = step;
    this.requestUpdate?.();
  }

  setStyle(style: Partial<AxisStyle>): void {
    this.style = { ...this.style, ...style };
    this.requestUpdate?.();
  }

  private draw(target: Target): void {
    const ts = this.chart?.timeScale();
    const range = ts?.getVisibleLogicalRange();
    if (!ts || !range || this.times.length < 2) return;
    const spacing = ts.width() / Math.max(1e-9, range.to - range.from);
    const ticks = axisTicks(this.times, range.from, range.to, spacing, this.step);
    target.useMediaCoordinateSpace(({ context: ctx, mediaSize }) => {
      ctx.save();
      ctx.font = `${this.style.fontSize}px ${this.style.font}`;
      ctx.fillStyle = this.style.color;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      for (const tick of ticks) {
        const x = ts.logicalToCoordinate(tick.index as Logical);
        if (x === null) continue;
        const half = ctx.measureText(tick.text).width / 2 + 2;
        const cx = Math.min(Math.max(x, half), mediaSize.width - half);
        ctx.fillText(tick.text, cx, mediaSize.height / 2);
      }
      ctx.restore();
    });
  }
}
