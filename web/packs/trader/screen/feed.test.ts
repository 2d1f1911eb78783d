import { describe, expect, it } from 'vitest';
import { defaultFilters, dismissedLine, filtersQuery, hiddenNote, stepRead, undoText } from './feed';
import { keyAction, type KeyLike } from './keys';
import { engineLine } from './EngineLine';

describe('the feed', () => {
  it.each([
    [{ hidden_count: 1 }, false, '1 chart read is hidden because you dismissed it or unchecked its coin.'],
    [{ hidden_count: 3 }, false, '3 chart reads are hidden because you dismissed them or unchecked their coin.'],
    [{ hidden_count: 2, showing_everything: true }, true, 'Showing everything, including 2 you dismissed or unchecked.'],
    [{ hidden_count: 0 }, true, 'Showing everything.'],
    [{ hidden_count: 0 }, false, null],
  ])('with %o and everything %s notes %s', (feed, everything, text) => {
    expect(hiddenNote(feed, everything)).toBe(text);
  });

  it('asks for dismissed reads only while everything is shown', () => {
    expect(filtersQuery(defaultFilters)).toMatchObject({ status: 'active', include_dismissed: null });
    expect(filtersQuery({ ...defaultFilters, everything: true, market: 'spot' })).toMatchObject({ market: 'spot', include_dismissed: true });
  });

  it.each([
    [{ base: 'SOL', lists: ['watchlist', 'followed'] }, 'Dismissed. SOL is unchecked on your Watchlist and your followed reads.'],
    [{ base: 'SOL', lists: [] }, 'Dismissed.'],
  ])('says the dismissal of %o as "%s"', (entry, text) => {
    expect(undoText(entry)).toBe(text);
  });

  const now = 1_000_000_000_000;
  it.each([
    [30, [], 'hidden (it was on none of your lists) · just now'],
    [59 * 60, ['watchlist'], 'unchecked on your Watchlist · 59 min ago'],
    [150 * 60, [], 'hidden (it was on none of your lists) · 3 h ago'],
    [3 * 1440 * 60, [], 'hidden (it was on none of your lists) · 3 d ago'],
  ])('a read dismissed %i s ago on %o reads "%s"', (ago, lists, text) => {
    expect(dismissedLine({ entry: 'e', lists, at: now / 1000 - ago }, now)).toBe(text);
  });

  const reads = ['a', 'b', 'c'].map((id) => ({ id, symbol: 'BTC', market: 'perp' as const }));
  it.each([
    [null, 1, 0],
    [null, -1, 2],
    ['b', 1, 2],
    ['c', 1, 2],
    ['a', -1, 0],
  ] as const)('from %s a step of %i selects read %i', (from, by, at) => {
    expect(stepRead(reads, from, by)).toBe(at);
  });
});

describe('the trading screen keys', () => {
  const press = (over: Partial<KeyLike>) => keyAction({ key: '', code: '', shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, target: document.body, ...over });

  it.each([
    // Shift+1 types "&" or "1" on some layouts: the physical key decides.
    [{ code: 'Digit2', key: '@', shiftKey: true }, { kind: 'tab', index: 1 }],
    [{ code: 'Digit1', key: '1', shiftKey: true }, { kind: 'tab', index: 0 }],
    [{ code: 'Digit5', key: '%', shiftKey: true }, null],
    [{ code: 'Digit3', key: '3' }, { kind: 'timeframe', index: 2 }],
    [{ code: 'KeyJ', key: 'j' }, { kind: 'step', by: 1 }],
    [{ code: 'ArrowUp', key: 'ArrowUp' }, { kind: 'step', by: -1 }],
    [{ code: 'KeyO', key: 'o' }, { kind: 'open' }],
    [{ code: 'Enter', key: 'Enter' }, { kind: 'open' }],
    [{ code: 'KeyR', key: 'r' }, { kind: 'reset' }],
    [{ code: 'Slash', key: '?', shiftKey: true }, { kind: 'help' }],
    [{ code: 'Digit1', key: '1', ctrlKey: true }, null],
    [{ code: 'KeyJ', key: 'j', altKey: true }, null],
  ])('%o does %o', (key, action) => {
    expect(press(key)).toEqual(action);
  });

  it('leaves typing and pressed buttons alone', () => {
    const input = document.createElement('input');
    const button = document.createElement('button');
    expect(press({ code: 'Digit1', key: '1', target: input })).toBeNull();
    expect(press({ code: 'KeyJ', key: 'j', target: input })).toBeNull();
    expect(press({ code: 'Enter', key: 'Enter', target: button })).toBeNull();
    expect(press({ code: 'KeyJ', key: 'j', target: button })).toEqual({ kind: 'step', by: 1 });
  });
});

describe('the engine line', () => {
  const now = 1_000_000_000_000;
  it.each([
    [{ state: 'updating', last_ok: now / 1000 - 300 }, 'Updating… · last updated 5 min ago'],
    [{ state: 'ok', last_scan: now / 1000 - 30, universe: 42 }, 'Last scan just now · 42 markets'],
    [{ state: 'stale' }, "Waiting for the engine's first scan · – markets"],
    [{ state: 'offline', message: 'The trading engine is down.' }, 'The trading engine is down.'],
    [{}, 'Connecting to the engine…'],
  ])('%o reads "%s"', (status, text) => {
    expect(engineLine(status, now)).toBe(text);
  });
});
