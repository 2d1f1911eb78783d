import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addTarget, alertFromRecord, drag, hitTest, toObjects, type PositionRecord, type UserRecord } from './records';
import { UserDrawings, type DrawingKey } from './UserDrawings';

const level = (price: number): UserRecord => ({ id: `lvl-${price}`, kind: 'level', price, t: 1000 });
const longBox: PositionRecord = { id: 'pos-1', kind: 'position', t: 0, entry: 100, stop: 95, targets: [110, 120] };

describe('saving the user drawings', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = (stored: Record<string, UserRecord[] | 'fail'>) => {
    const saves: [string, UserRecord[]][] = [];
    const store = new UserDrawings(
      (k: DrawingKey) => {
        const v = stored[k.symbol];
        return v === 'fail' ? Promise.reject(new Error('503: down')) : Promise.resolve(v ?? []);
      },
      (k, list) => {
        saves.push([k.symbol, list]);
        return Promise.resolve();
      },
    );
    return { store, saves };
  };

  it('sends a save still waiting for the old symbol under its own key and never saves the new empty list', async () => {
    const { store, saves } = setup({ BTC: [], ETH: [level(5)] });
    await store.switchTo({ symbol: 'BTC', market: 'perp' });
    store.edit([level(1)]);
    await store.switchTo({ symbol: 'ETH', market: 'perp' });
    expect(saves).toEqual([['BTC', [level(1)]]]);
    expect(store.list).toEqual([level(5)]);
    await store.switchTo({ symbol: 'BTC', market: 'perp' });
    await vi.runAllTimersAsync();
    expect(saves).toEqual([['BTC', [level(1)]]]);
  });

  it.each([
    ['a level joins the stored ones', [level(5)], [level(1)], [level(5), level(1)]],
    ['a new plan box replaces the stored box', [level(5), longBox], [{ ...longBox, id: 'pos-2', entry: 200, stop: 190 }], [level(5), { ...longBox, id: 'pos-2', entry: 200, stop: 190 }]],
  ] as const)('keeps what is drawn while the stored list loads: %s, and saves the two together', async (_name, stored, drawn, want) => {
    let arrive: (list: UserRecord[]) => void = () => {};
    const saves: UserRecord[][] = [];
    const store = new UserDrawings(
      () => new Promise<UserRecord[]>((resolve) => (arrive = resolve)),
      (_k, list) => {
        saves.push(list);
        return Promise.resolve();
      },
    );
    const loading = store.switchTo({ symbol: 'ETH', market: 'perp' });
    store.edit([...drawn]);
    expect(store.list).toEqual(drawn);
    arrive([...stored]);
    await loading;
    expect(store.list).toEqual(want);
    await vi.runAllTimersAsync();
    expect(saves).toEqual([want]);
  });

  it('saves nothing after a failed load, so the stored drawings stay', async () => {
    const { store, saves } = setup({ BTC: 'fail' });
    await store.switchTo({ symbol: 'BTC', market: 'perp' });
    expect(store.loadFailed).toBe(true);
    store.edit([level(2)]);
    await vi.runAllTimersAsync();
    expect(saves).toEqual([]);
  });

  it('saves the last of several quick edits once', async () => {
    const { store, saves } = setup({ BTC: [] });
    await store.switchTo({ symbol: 'BTC', market: 'spot' });
    store.edit([level(1)]);
    store.edit([level(1), level(2)]);
    await vi.runAllTimersAsync();
    expect(saves).toEqual([['BTC', [level(1), level(2)]]]);
  });
});

describe('dragging and hit testing', () => {
  it('flips a long box to short when its stop crosses the entry, mirroring the targets', () => {
    expect(drag(longBox, 'stop', 104, null)).toMatchObject({ stop: 104, targets: [90, 80] });
  });

  it.each([
    ['a target below the entry of a long box', longBox, 'target0', 90, longBox],
    ['a price not above zero', longBox, 'entry', 0, longBox],
    ['the stop onto the entry', longBox, 'stop', 100, longBox],
  ] as const)('leaves %s where it was', (_name, r, handle, price, want) => {
    expect(drag(r, handle, price, null)).toEqual(want);
  });

  it('moves the whole box with its entry', () => {
    expect(drag(longBox, 'entry', 102, null)).toMatchObject({ entry: 102, stop: 97, targets: [112, 122] });
  });

  it('finds the nearest line of a box and the last drawn level first', () => {
    const at = { x: (t: number) => t / 10, y: (p: number) => 1000 - p * 5 };
    expect(hitTest([longBox], 50, 1000 - 95 * 5 + 3, at)).toEqual({ id: 'pos-1', handle: 'stop' });
    expect(hitTest([level(100), { ...level(100), id: 'top' }], 500, 500, at)).toEqual({ id: 'top', handle: 'level' });
    expect(hitTest([level(100)], 500, 480, at)).toBeNull();
  });

  it('adds a target as far beyond the last as the last is from the entry, or one risk away', () => {
    expect(addTarget(longBox).targets).toEqual([110, 120, 140]);
    expect(addTarget({ ...longBox, targets: [100] }).targets).toEqual([100, 105]);
  });
});

describe('what a drawing becomes', () => {
  it('names a level with its note or "My level" and the price', () => {
    const [o] = toObjects([{ id: 'a', kind: 'level', price: 12.5, t: 0 }], 60_000, 2);
    expect(o).toMatchObject({ type: 'line', role: 'user', extend: 'both', label: 'My level 12.50', points: [[0, 12.5], [60_000, 12.5]] });
  });

  it('alerts when the price closes below a level the close is above', () => {
    const a = alertFromRecord({ id: 'a', kind: 'level', price: 90, t: 0 }, { symbol: 'BTC', market: 'perp', timeframe: '4h' }, { time: 5, close: 100 });
    expect(a).toMatchObject({ kind: 'price_cross', timeframe: '15m', source: 'chart', params: { level: 90, direction: 'below' } });
  });
});
