import { beforeEach, describe, expect, it, vi } from 'vitest';

// The charting library draws on canvases jsdom lacks; a recording stand-in shows what the
// controller asks of it.
interface FakeSeries {
  kind: string;
  options: Record<string, unknown>;
  data: { time: number; value?: number; close?: number }[];
  updates: { time: number; value?: number; close?: number }[];
  primitives: unknown[];
}
const made: { series: FakeSeries[]; range: { from: number; to: number } | null } = { series: [], range: null };

vi.mock('lightweight-charts', () => {
  const series = (kind: string, options: Record<string, unknown> = {}): FakeSeries & Record<string, unknown> => {
    const s = {
      kind,
      options,
      data: [] as FakeSeries['data'],
      updates: [] as FakeSeries['updates'],
      primitives: [] as unknown[],
      setData(d: FakeSeries['data']) {
        s.data = d;
        s.updates = [];
      },
      update(p: FakeSeries['updates'][number]) {
        s.updates.push(p);
      },
      applyOptions(o: Record<string, unknown>) {
        Object.assign(s.options, o);
      },
      attachPrimitive: (p: unknown) => s.primitives.push(p),
      detachPrimitive: (p: unknown) => s.primitives.splice(s.primitives.indexOf(p), 1),
      createPriceLine: () => ({}),
      priceToCoordinate: (p: number) => p,
      coordinateToPrice: (y: number) => y,
    };
    made.series.push(s);
    return s;
  };
  const timeScale = {
    setVisibleLogicalRange: (r: { from: number; to: number }) => (made.range = r),
    getVisibleLogicalRange: () => made.range,
    subscribeVisibleLogicalRangeChange: () => {},
    unsubscribeVisibleLogicalRangeChange: () => {},
    logicalToCoordinate: (l: number) => l * 10,
    coordinateToLogical: (x: number) => x / 10,
    width: () => 800,
  };
  let panes = 1;
  return {
    AreaSeries: 'Area',
    CandlestickSeries: 'Candlestick',
    LineSeries: 'Line',
    HistogramSeries: 'Histogram',
    ColorType: { Solid: 'solid' },
    CrosshairMode: { Normal: 0 },
    LineStyle: { Dashed: 2 },
    PriceScaleMode: { Normal: 0, Logarithmic: 1 },
    createChart: () => ({
      addSeries: (kind: string, options: Record<string, unknown>, pane = 0) => {
        panes = Math.max(panes, pane + 1);
        return series(kind, options);
      },
      removeSeries: (s: FakeSeries) => made.series.splice(made.series.indexOf(s), 1),
      panes: () => Array.from({ length: panes }, () => ({ setHeight: () => {} })),
      removePane: () => void (panes = Math.max(1, panes - 1)),
      timeScale: () => timeScale,
      priceScale: () => ({ applyOptions: () => {} }),
      subscribeCrosshairMove: () => {},
      unsubscribeCrosshairMove: () => {},
      applyOptions: () => {},
      remove: () => {},
    }),
  };
});

const { ChartController } = await import('./ChartController');
const { BarColumns } = await import('./columns');
const { emaSeries } = await import('./indicators');

const colors = { roles: {}, text: '#999', grid: '#222', background: '#000', font: 'x' } as never;
const bar = (i: number, close = 100 + Math.sin(i) * 5) => ({ time: 1000 + i * 60, open: close - 1, high: close + 1, low: close - 2, close, volume: 10 });

function chart(n = 300) {
  made.series = [];
  const c = new ChartController(document.createElement('div'), colors);
  c.setIndicators({ ema200: true, rsi: true, macd: true });
  c.setBars(BarColumns.of(Array.from({ length: n }, (_, i) => bar(i))), 60_000, 2);
  return c;
}
const main = () => made.series.find((s) => s.kind === 'Candlestick')!;
const ema200 = () => made.series.filter((s) => s.kind === 'Line')[2];

describe('chart controller', () => {
  beforeEach(() => {
    made.range = null;
  });

  it('takes a live bar as one point per series and keeps the indicators equal to a full computation', () => {
    const c = chart();
    const closes = Array.from({ length: 300 }, (_, i) => bar(i).close);
    for (const [i, close] of [[299, 97], [300, 98], [300, 99.5], [301, 101]] as const) {
      c.updateLast(bar(i, close));
      if (i < closes.length) closes[i] = close;
      else closes.push(close);
      const last = ema200().updates.at(-1)!;
      expect(last.value).toBe(emaSeries(closes, 200)[closes.length - 1]);
    }
    expect(main().data).toHaveLength(300);
    expect(main().updates.map((u) => u.close)).toEqual([97, 98, 99.5, 101]);
    expect(c.barCount).toBe(302);
  });

  it('ignores a bar older than the last, and keeps a new bar undrawn while replaying', () => {
    const c = chart(50);
    c.updateLast(bar(10));
    expect(c.barCount).toBe(50);
    c.setReplay(19, null);
    expect(main().data).toHaveLength(20);
    c.updateLast(bar(50));
    expect(c.barCount).toBe(51);
    expect(main().updates).toEqual([]);
    expect(c.lastBar?.time).toBe(bar(19).time);
    c.setReplay(null, null);
    expect(main().data).toHaveLength(51);
  });

  it('puts only older bars in front and keeps the view on the same bars', () => {
    const c = chart(50);
    made.range = { from: 10, to: 40 };
    c.prependOlder(BarColumns.of([-3, -2, -1, 0, 1].map((i) => bar(i))));
    expect(c.barCount).toBe(53);
    expect(main().data.slice(0, 4).map((p) => p.time)).toEqual([-3, -2, -1, 0].map((i) => bar(i).time));
    expect(made.range).toEqual({ from: 13, to: 43 });
    expect(c.latest).toEqual({ ...bar(49), change: ((bar(49).close - bar(48).close) / bar(48).close) * 100 });
  });

  it('centres on the last bar when jumping past it', () => {
    const c = chart(100);
    c.jumpTo(99_999_999_000);
    expect(made.range).toEqual({ from: 99 - 90, to: 99 + 30 });
  });

  it('hides only fibonacci drawings when fib is off', () => {
    const c = chart(10);
    const layer = main().primitives[0] as { objects: { id: string }[] };
    c.setDrawings([
      { id: 'f', type: 'line', role: 'fibonacci' },
      { id: 's', type: 'zone', role: 'support' },
    ]);
    c.setIndicators({ fib: false, ema200: true, rsi: true, macd: true });
    expect(layer.objects.map((o) => o.id)).toEqual(['s']);
    c.setIndicators({ fib: true, ema200: true, rsi: true, macd: true });
    expect(layer.objects.map((o) => o.id)).toEqual(['f', 's']);
  });
});
