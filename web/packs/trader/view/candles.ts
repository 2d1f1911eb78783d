// Candles for a chart through the page's shared cache: the first fetch, older history when the user
// scrolls back, and the live refresh of the last bars. Every reply updates the cache; only the
// caller decides whether the chart that asked still shows that key.

import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { CandleCache, candleCache, type CandleEntry } from '../cache/CandleCache';
import type { BarColumns } from '../chart/columns';
import { decodeCandles, mergeOlderBars, type Bar, type CandleColumns } from '../chart/decode';
import { timeframeMs, type Timeframe } from '../chart/tables';

export interface ChartKey {
  symbol: string;
  market: Market;
  timeframe: Timeframe;
}

export const keyOf = (k: ChartKey) => CandleCache.key(k.symbol, k.market, k.timeframe);

export const LIVE_EVERY_MS = 30_000;
export const BACKFILL_EDGE = 15;

/** Fetches the latest candles and stores them; keeps `exhausted` of an entry already there. */
export async function fetchLatest(k: ChartKey, compact: boolean, cache = candleCache): Promise<CandleEntry> {
  const cols = await TraderApiClient.candles<CandleColumns>(k.symbol, k.market, k.timeframe, null, compact ? 400 : 1500);
  const entry: CandleEntry = {
    bars: decodeCandles(cols),
    decimals: cols.decimals ?? 2,
    stepMs: cols.step_ms || timeframeMs[k.timeframe],
    at: Date.now(),
    stale: cols.data?.stale === true || cols.stale === true,
    note: cols.data?.note ?? null,
    exhausted: cache.get(keyOf(k))?.exhausted ?? false,
  };
  cache.put(keyOf(k), entry);
  return entry;
}

const backfilling = new Set<string>();

/**
 * Older bars before the first cached one, merged into the cache; null when there is nothing to
 * ask for (no bars, history exhausted, or a back-fill of that key already running).
 */
export async function backfill(k: ChartKey, cache = candleCache): Promise<BarColumns | null> {
  const key = keyOf(k);
  const entry = cache.get(key);
  if (!entry || entry.bars.length === 0 || entry.exhausted || backfilling.has(key)) return null;
  backfilling.add(key);
  try {
    const first = entry.bars.time[0];
    const cols = await TraderApiClient.candles<CandleColumns>(k.symbol, k.market, k.timeframe, first * 1000, 1500);
    const older = decodeCandles(cols).before(first);
    const now = cache.get(key) ?? entry;
    cache.put(key, { ...now, bars: mergeOlderBars(now.bars, older), exhausted: older.length === 0 });
    return older;
  } finally {
    backfilling.delete(key);
  }
}

/** Merges refreshed bars into ordered bars: older ones skipped, same time replaced, newer appended. */
export function mergeLatest(bars: BarColumns, fresh: BarColumns): { bars: BarColumns; changed: Bar[] } {
  const out = bars.slice();
  const changed: Bar[] = [];
  for (let i = 0; i < fresh.length; i++) {
    const b = fresh.at(i);
    const n = out.length;
    if (n > 0 && b.time < out.time[n - 1]) continue;
    if (n > 0 && b.time === out.time[n - 1]) out.put(n - 1, b);
    else out.push(b);
    changed.push(b);
  }
  return { bars: out, changed };
}

/** The last few bars merged into the cache; the bars that changed, or none when the key is gone. */
export async function refreshLatest(k: ChartKey, cache = candleCache): Promise<Bar[]> {
  const cols = await TraderApiClient.candles<CandleColumns>(k.symbol, k.market, k.timeframe, null, 3);
  const entry = cache.get(keyOf(k));
  if (!entry) return [];
  const { bars, changed } = mergeLatest(entry.bars, decodeCandles(cols));
  cache.put(keyOf(k), { ...entry, bars, at: Date.now() });
  return changed;
}

/**
 * Draws what the cache holds at once (through `shown`), then asks the backend unless that entry is
 * still fresh. Resolves with the entry to draw, whether the cache answered first, and whether a
 * fetch happened.
 */
export async function loadCandles(
  k: ChartKey,
  compact: boolean,
  shown: (entry: CandleEntry) => void,
  cache = candleCache,
): Promise<{ entry: CandleEntry; cached: boolean; fetched: boolean }> {
  const key = keyOf(k);
  const cached = cache.get(key);
  if (cached) shown(cached);
  if (cached && cache.isFresh(key)) return { entry: cached, cached: true, fetched: false };
  const entry = await fetchLatest(k, compact, cache);
  return { entry, cached: cached !== undefined, fetched: true };
}

/**
 * One live tick: the refreshed bars always go into the cache, and onto the chart only while it
 * still shows the same key when the reply arrives.
 */
export async function liveTick(k: ChartKey, stillShown: () => boolean, draw: (b: Bar) => void, cache = candleCache): Promise<void> {
  const changed = await refreshLatest(k, cache);
  if (!stillShown()) return;
  for (const b of changed) draw(b);
}
