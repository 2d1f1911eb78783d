// Thumbnails of chart reads: a compact chart drawn off screen with the read's drawings, centred on
// the moment the read was made, and kept per read and theme.

import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { ChartController } from '../chart/ChartController';
import { chartColors } from '../chart/colors';
import type { Timeframe } from '../chart/tables';
import { fetchLatest } from '../view/candles';
import type { DrawingObject, DrawingSet } from '../drawings/objects';
import { CandleCache, candleCache } from './CandleCache';
import { SnapshotCache, afterFrames } from './SnapshotCache';

export interface ChartRead {
  id: string;
  symbol: string;
  market: Market;
  timeframe: Timeframe | string;
  detected_at: number;
  drawings?: DrawingSet | null;
}

/** A render that takes longer than this gives up, so the renders queued behind it go on. */
export const RENDER_TIMEOUT_MS = 15_000;

const snapshots = new SnapshotCache();

const theme = () => document.documentElement.getAttribute('data-theme') || 'dark';

export function cachedReadSnapshot(readId: string): string | undefined {
  return snapshots.cached(SnapshotCache.key(readId, theme()));
}

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('The chart picture took too long.')), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

async function barsFor(read: ChartRead) {
  const key = CandleCache.key(read.symbol, read.market, read.timeframe);
  const cached = candleCache.get(key);
  if (cached && cached.bars.length > 0) return cached;
  return fetchLatest({ symbol: read.symbol, market: read.market, timeframe: read.timeframe as Timeframe }, true);
}

async function drawOffScreen(read: ChartRead, width: number, height: number): Promise<string> {
  const set = read.drawings ?? (await TraderApiClient.setup<{ drawings?: DrawingSet }>(read.id)).drawings ?? null;
  const candles = await barsFor(read);
  const box = document.createElement('div');
  box.setAttribute('aria-hidden', 'true');
  Object.assign(box.style, { position: 'fixed', left: '-10000px', top: '0', width: `${width}px`, height: `${height}px`, pointerEvents: 'none' });
  document.body.appendChild(box);
  let chart: ChartController | null = null;
  try {
    chart = new ChartController(box, chartColors(), { compact: true, interactive: false, decimals: candles.decimals });
    chart.setIndicators({ volume: false, ema20: false, ema50: false, ema200: false, rsi: false, macd: false, fib: true });
    chart.setBars(candles.bars, candles.stepMs, candles.decimals);
    chart.setDrawings((set?.objects ?? []) as DrawingObject[]);
    chart.jumpTo(read.detected_at, 70, 24);
    await afterFrames(2);
    return chart.snapshot();
  } finally {
    chart?.dispose();
    box.remove();
  }
}

/** A PNG data URL of the read's chart, rendered once per theme. */
export function renderReadSnapshot(read: ChartRead, size: { width: number; height: number } = { width: 520, height: 260 }): Promise<string> {
  return snapshots.get(SnapshotCache.key(read.id, theme()), () => withTimeout(drawOffScreen(read, size.width, size.height), RENDER_TIMEOUT_MS));
}
