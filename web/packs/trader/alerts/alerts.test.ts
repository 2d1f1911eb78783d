import { describe, expect, it, vi } from 'vitest';
import { levelAlert, levelList, patternName, TvPreview, tvRequest, whenAfterPick, type AlertRead } from './levels';

const read: AlertRead = { id: 'r1', symbol: 'BTC', market: 'perp', decimals: 2, key_levels: [{ kind: 'resistance', low: 10, high: 12 }, { price: 12, text: 'x · prior week high' }], scenarios: { bull: { price: 14 } } };

describe('the levels of a chart read', () => {
  it('offers a zone, its top and bottom once each, then the scenario levels', () => {
    expect(levelList(read).map((e) => [e.label, e.price])).toEqual([
      ['Resistance zone', 11],
      ['Resistance top', 12],
      ['Resistance bottom', 10],
      ['Bullish scenario level', 14],
    ]);
  });

  it('turns "Enters the zone" back into "Closes above" when a level that is no zone is picked', () => {
    const [zone, top] = levelList(read);
    expect(whenAfterPick(zone, 'zone')).toBe('zone');
    expect(whenAfterPick(top, 'zone')).toBe('above');
    expect(levelAlert(read, top, 12, whenAfterPick(top, 'zone'), '', false)).toMatchObject({ kind: 'price_cross', params: { level: 12, direction: 'above' } });
    expect(levelAlert(read, zone, 11, 'zone', '', false)).toMatchObject({ kind: 'zone', params: { low: 10, high: 12, event: 'enter' } });
  });

  it('writes a typed pattern name the way the engine names it', () => {
    expect(patternName('  Bull   Flag ')).toBe('bull_flag');
  });
});

describe('the TradingView preview', () => {
  it('ignores a late preview for the previous level and confirms exactly what is shown', async () => {
    const replies: ((v: string) => void)[] = [];
    const send = vi.fn((_req: { price: number; confirm: boolean }) => new Promise<string>((resolve) => replies.push(resolve)));
    const tv = new TvPreview<string>(send);
    const [zone, top] = levelList(read);
    const first = tv.request(tvRequest(read, zone));
    const second = tv.request(tvRequest(read, top));
    replies[1]('preview of top');
    expect(await second).toBe('preview of top');
    replies[0]('preview of zone');
    expect(await first).toBeNull();
    expect(tv.preview).toBe('preview of top');
    void tv.confirm();
    expect(send).toHaveBeenLastCalledWith(expect.objectContaining({ price: 12, confirm: true }));
  });

  it('has nothing to confirm before a preview arrives', async () => {
    const tv = new TvPreview<string>(() => new Promise(() => {}));
    void tv.request(tvRequest(read, levelList(read)[0]));
    await expect(tv.confirm()).rejects.toThrow();
  });
});
