// The chart primitive that draws every drawing on the price pane: areas below the candles, lines
// and shapes with them, labels on top, and the plan's prices on the price axis.

import type {
  IChartApi,
  IPrimitivePaneRenderer,
  IPrimitivePaneView,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitiveAxisView,
  Logical,
  PrimitivePaneViewZOrder,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts';
import type { ChartColors } from '../chart/colors';
import { roleColor } from '../chart/colors';
import { formatPrice } from '../chart/format';
import { BarTimeMapper } from '../chart/mapper';
import type { Geometry } from './geometry';
import { visibleObjects, type DrawingObject } from './objects';
import { paintBottom, paintNormal, paintTop } from './paint';

type Target = Parameters<IPrimitivePaneRenderer['draw']>[0];
type Painter = (ctx: CanvasRenderingContext2D, objects: readonly DrawingObject[], g: Geometry) => void;

class LayerView implements IPrimitivePaneView {
  constructor(
    private readonly layer: DrawingLayer,
    private readonly z: PrimitivePaneViewZOrder,
    private readonly paint: Painter,
  ) {}

  zOrder(): PrimitivePaneViewZOrder {
    return this.z;
  }

  renderer(): IPrimitivePaneRenderer {
    return {
      draw: (target: Target) => {
        target.useMediaCoordinateSpace(({ context, mediaSize }) => {
          const objects = this.layer.visible();
          if (objects.length === 0) return;
          context.save();
          this.paint(context, objects, this.layer.geometry(mediaSize.width, mediaSize.height));
          context.restore();
        });
      },
    };
  }
}

class PlanPriceView implements ISeriesPrimitiveAxisView {
  constructor(
    private readonly layer: DrawingLayer,
    private readonly name: string,
    private readonly pick: (o: DrawingObject) => number | undefined,
    private readonly role: string,
  ) {}

  private price(): number | undefined {
    const plan = this.layer.visible().find((o) => o.type === 'position');
    return plan ? this.pick(plan) : undefined;
  }

  coordinate(): number {
    return this.layer.y(this.price() ?? NaN) ?? -1000;
  }

  text(): string {
    return `${this.name} ${formatPrice(this.price(), this.layer.decimals)}`;
  }

  textColor(): string {
    return this.layer.colors.background;
  }

  backColor(): string {
    return roleColor(this.layer.colors, this.role);
  }

  visible(): boolean {
    const p = this.price();
    return p !== undefined && this.layer.y(p) !== null;
  }
}

export class DrawingLayer implements ISeriesPrimitive<Time> {
  objects: DrawingObject[] = [];
  until: number | null = null;
  decimals = 2;
  readonly mapper = new BarTimeMapper([], 3600);
  colors: ChartColors;
  private chart: IChartApi | null = null;
  private series: ISeriesApi<SeriesType> | null = null;
  private requestUpdate: (() => void) | null = null;
  private filtered: DrawingObject[] | null = null;
  private readonly views = [
    new LayerView(this, 'bottom', paintBottom),
    new LayerView(this, 'normal', paintNormal),
    new LayerView(this, 'top', paintTop),
  ];
  private readonly axisViews: ISeriesPrimitiveAxisView[] = [
    new PlanPriceView(this, 'Entry', (o) => (o.entry ? (o.entry[0] + o.entry[1]) / 2 : undefined), 'entry'),
    new PlanPriceView(this, 'Stop', (o) => o.stop, 'stop'),
    ...[0, 1, 2].map((i) => new PlanPriceView(this, `T${i + 1}`, (o) => o.targets?.[i], 'target')),
  ];

  constructor(colors: ChartColors) {
    this.colors = colors;
  }

  attached(param: SeriesAttachedParameter<Time>): void {
    this.chart = param.chart as IChartApi;
    this.series = param.series as ISeriesApi<SeriesType>;
    this.requestUpdate = param.requestUpdate;
  }

  detached(): void {
    this.chart = null;
    this.series = null;
    this.requestUpdate = null;
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return this.views;
  }

  priceAxisViews(): readonly ISeriesPrimitiveAxisView[] {
    return this.axisViews;
  }

  updateAllViews(): void {}

  private changed(): void {
    this.filtered = null;
    this.requestUpdate?.();
  }

  set(objects: DrawingObject[], decimals: number): void {
    this.objects = objects;
    this.decimals = decimals;
    this.changed();
  }

  setUntil(ms: number | null): void {
    this.until = ms;
    this.changed();
  }

  setMapper(times: readonly number[], step: number): void {
    this.mapper.set(times, step);
    this.changed();
  }

  setColors(colors: ChartColors): void {
    this.colors = colors;
    this.changed();
  }

  visible(): DrawingObject[] {
    this.filtered ??= visibleObjects(this.objects, this.until);
    return this.filtered;
  }

  x(ms: number): number | null {
    if (!this.chart || !Number.isFinite(ms)) return null;
    return this.chart.timeScale().logicalToCoordinate(this.mapper.logical(ms / 1000) as Logical);
  }

  y(price: number): number | null {
    if (!this.series || !Number.isFinite(price)) return null;
    return this.series.priceToCoordinate(price);
  }

  pixelsPerBar(): number {
    const ts = this.chart?.timeScale();
    const range = ts?.getVisibleLogicalRange();
    if (!ts || !range) return 10;
    return ts.width() / Math.max(1, range.to - range.from);
  }

  geometry(width: number, height: number): Geometry {
    return {
      x: (ms) => this.x(ms),
      y: (p) => this.y(p),
      width,
      height,
      colors: this.colors,
      decimals: this.decimals,
      pixelsPerBar: this.pixelsPerBar(),
    };
  }
}
