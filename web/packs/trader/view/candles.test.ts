import { afterEach, describe, expect, it, vi } from 'vitest';
import { TraderApiClient } from '../client/TraderApiClient';
import { CandleCache, type CandleEntry } from '../cache/CandleCache';
import { BarColumns } from '../chart/columns';
import { backfill, keyOf, liveTick, loadCandles, mergeLatest, refreshLatest, type ChartKey } from './candles';

const k: ChartKey = { symbol: 'BTC', market: 'perp', timeframe: '1h' };
const bar = (time: number, close = 10) => ({ time, open: close, high: close, low: close, close, volume: 1 });
const entry = (over: Partial<CandleEntry> = {}): CandleEntry => ({ bars: BarColumns.of([bar(100), bar(200)]), decimals: 2, stepMs: 100_000, at: Date.now(), stale: false, note: null, exhausted: false, ...over });
const cols = { t0: 0, step_ms: 100_000, c: [5], decimals: 2 };

afterEach(() => vi.restoreAllMocks());

describe('candles for a chart', () => {
  it('draws a fresh cached entry at once and asks nothing', async () => {
    const cache = new CandleCache();
    cache.put(keyOf(k), entry());
    const ask = vi.spyOn(TraderApiClient, 'candles');
    const shown = vi.fn();
    const r = await loadCandles(k, false, shown, cache);
    expect(ask).not.toHaveBeenCalled();
    expect(shown).toHaveBeenCalledOnce();
    expect(r).toMatchObject({ cached: true, fetched: false });
  });

  it('draws a stale cached entry first, then fetches', async () => {
    const cache = new CandleCache();
    cache.put(keyOf(k), entry({ at: 0 }));
    const ask = vi.spyOn(TraderApiClient, 'candles').mockResolvedValue(cols);
    const shown = vi.fn();
    const r = await loadCandles(k, false, shown, cache);
    expect(shown).toHaveBeenCalledOnce();
    expect(ask).toHaveBeenCalledWith('BTC', 'perp', '1h', null, 1500);
    expect(r).toMatchObject({ cached: true, fetched: true });
  });

  it('asks for no older bars once the history is exhausted', async () => {
    const cache = new CandleCache();
    cache.put(keyOf(k), entry({ exhausted: true }));
    const ask = vi.spyOn(TraderApiClient, 'candles');
    expect(await backfill(k, cache)).toBeNull();
    expect(ask).not.toHaveBeenCalled();
  });

  it('marks the history exhausted when the backend has nothing older', async () => {
    const cache = new CandleCache();
    cache.put(keyOf(k), entry());
    vi.spyOn(TraderApiClient, 'candles').mockResolvedValue({ t0: null, c: [] });
    expect((await backfill(k, cache))?.length).toBe(0);
    expect(cache.get(keyOf(k))?.exhausted).toBe(true);
  });

  it('skips a refreshed bar older than the last, replaces the same time and appends a newer one', () => {
    const r = mergeLatest(BarColumns.of([bar(100), bar(200)]), BarColumns.of([bar(150, 1), bar(200, 2), bar(300, 3)]));
    expect(r.bars.toBars().map((b) => [b.time, b.close])).toEqual([[100, 10], [200, 2], [300, 3]]);
    expect(r.changed.map((b) => b.time)).toEqual([200, 300]);
  });

  it('merges nothing when the key is no longer cached', async () => {
    const cache = new CandleCache();
    vi.spyOn(TraderApiClient, 'candles').mockResolvedValue(cols);
    expect(await refreshLatest(k, cache)).toEqual([]);
    expect(cache.size).toBe(0);
  });

  it('puts a refresh for a chart no longer shown into the cache but not onto the chart', async () => {
    const cache = new CandleCache();
    cache.put(keyOf(k), entry());
    vi.spyOn(TraderApiClient, 'candles').mockResolvedValue({ t0: 300_000, step_ms: 100_000, c: [7] });
    const draw = vi.fn();
    let shown = true;
    const tick = liveTick(k, () => shown, draw, cache);
    shown = false;
    await tick;
    expect(draw).not.toHaveBeenCalled();
    expect(Array.from(cache.get(keyOf(k))?.bars.time ?? [])).toEqual([100, 200, 300]);
  });
});
