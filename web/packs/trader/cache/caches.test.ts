import { afterEach, describe, expect, it, vi } from 'vitest';
import { BarColumns } from '../chart/columns';
import { CandleCache, type CandleEntry } from './CandleCache';
import { SnapshotCache, afterFrames } from './SnapshotCache';

const entry = (at = 0): CandleEntry => ({ bars: new BarColumns(), decimals: 2, stepMs: 60_000, at, stale: false, note: null, exhausted: false });

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('candle cache', () => {
  it('drops the least recently used key when the 25th arrives, and a read makes a key recent', () => {
    const cache = new CandleCache();
    for (let i = 0; i < 24; i++) cache.put(CandleCache.key(`S${i}`, 'spot', '1h'), entry());
    cache.get('spot:S0:1h');
    cache.put('spot:S24:1h', entry());
    expect(cache.size).toBe(24);
    expect(cache.get('spot:S0:1h')).toBeDefined();
    expect(cache.get('spot:S1:1h')).toBeUndefined();
  });

  it('counts an entry fresh for 20 s', () => {
    const cache = new CandleCache();
    cache.put('k', entry(1000));
    expect([cache.isFresh('k', 20_999), cache.isFresh('k', 21_000), cache.isFresh('other', 0)]).toEqual([true, false, false]);
  });
});

describe('snapshot cache', () => {
  it('renders one at a time, returns a cached read at once, and renders again for another theme', async () => {
    const cache = new SnapshotCache();
    let running = 0;
    let most = 0;
    const render = (id: string) => async () => {
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 1));
      running--;
      return `png:${id}`;
    };
    const urls = await Promise.all(Array.from({ length: 10 }, (_, i) => cache.get(SnapshotCache.key(`r${i}`, 'dark'), render(`r${i}`))));
    expect(urls[9]).toBe('png:r9');
    expect(most).toBe(1);
    const again = vi.fn(render('x'));
    expect(await cache.get('r3:dark', again)).toBe('png:r3');
    expect(again).not.toHaveBeenCalled();
    await cache.get('r3:light', again);
    expect(again).toHaveBeenCalledTimes(1);
  });

  it('goes on after a failed render and keeps at most 80', async () => {
    const cache = new SnapshotCache();
    const failed = cache.get('bad:dark', () => Promise.reject(new Error('no candles')));
    const next = cache.get('good:dark', async () => 'png');
    await expect(failed).rejects.toThrow('no candles');
    expect(await next).toBe('png');
    for (let i = 0; i < 85; i++) await cache.get(`n${i}:dark`, async () => 'p');
    expect(cache.size).toBe(80);
    expect(cache.cached('good:dark')).toBeUndefined();
  });

  it('finishes renders that wait for frames while the window is hidden and frames never come', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', () => 0);
    const cache = new SnapshotCache();
    const first = cache.get('a:dark', async () => {
      await afterFrames(2);
      return 'png:a';
    });
    const second = cache.get('b:dark', async () => {
      await afterFrames(2);
      return 'png:b';
    });
    await vi.advanceTimersByTimeAsync(2000);
    expect(await first).toBe('png:a');
    expect(await second).toBe('png:b');
  });
});
