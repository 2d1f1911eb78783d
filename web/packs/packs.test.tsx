import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { lazy } from 'react';
import { relativeTime } from './time';
import { packBadge, packNotice } from './notice';
import { isQuietEntry, packTargetOf } from './targets';
import { usePacks } from './usePacks';
import { PackEntries } from './hosts/PackEntries';
import { PackCardHost } from './hosts/PackCardHost';
import { PackScreenHost } from './hosts/PackScreenHost';
import type { PackRegistry } from './registry';
import type { Pack, PackContext } from './types';

const NOW = 1_700_000_000_000;
const trader = (over: Partial<Pack> = {}): Pack => ({
  id: 'trader',
  name: 'Advanced Charting & Trading',
  description: 'Charts and reads',
  enabled: true,
  sidebar: { icon: 'ChartCandlestick', label: 'Trading', badge: null },
  status: { state: 'ok' },
  ...over,
});
const context: PackContext = { openSettings: vi.fn(), openPack: vi.fn(), askKorvi: vi.fn(), showInWorkspace: vi.fn(), refreshPacks: vi.fn() };
const registry: PackRegistry = {
  trader: {
    screens: { trader: lazy(async () => ({ default: () => <p>trading screen</p> })) },
    cards: { trader_chart: lazy(async () => ({ default: ({ card }) => <p>{`chart of ${String(card.symbol)}`}</p> })) },
  },
};

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('relativeTime', () => {
  it.each([
    [59_000, 'just now'],
    [90_000, '2 min ago'],
    [47 * 3600_000, '47 h ago'],
    [36 * 3600_000, '36 h ago'],
    [48 * 3600_000, '2 days ago'],
    [-5_000, 'just now'],
  ])('an age of %i ms reads %s', (age, text) => {
    expect(relativeTime(NOW - age, NOW)).toBe(text);
  });

  it('takes values below 10^12 as seconds and a missing time as a while ago', () => {
    expect(relativeTime(1_700_000_000 - 600, NOW)).toBe('10 min ago');
    expect(relativeTime(0, NOW)).toBe('a while ago');
    expect(relativeTime(null, NOW)).toBe('a while ago');
  });
});

describe('badge, notices and bell targets', () => {
  it.each([
    [0, null],
    [null, null],
    [7, '7'],
    [100, '99+'],
  ])('a badge of %s shows %s', (badge, text) => {
    expect(packBadge(trader({ sidebar: { badge } }))).toBe(text);
  });

  it('shows no badge for a switched-off pack', () => {
    expect(packBadge(trader({ enabled: false, sidebar: { badge: 3 } }))).toBeNull();
  });

  it.each([
    [undefined, 'none'],
    [trader({ enabled: false }), 'settings'],
    [trader({ status: { state: 'off' } }), 'settings'],
    [trader({ status: { state: 'not_configured' } }), 'settings'],
    [trader({ status: { state: 'unauthorized' } }), 'settings'],
    [trader({ status: { state: 'offline' } }), 'retry'],
  ])('gives the right action (%#)', (pack, action) => {
    expect(packNotice(pack, NOW)?.action).toBe(action);
  });

  it('has no notice for a healthy or stale pack, and tells when an offline one last answered', () => {
    expect(packNotice(trader({ status: { state: 'stale' } }), NOW)).toBeNull();
    const body = packNotice(trader({ status: { state: 'offline', message: 'Engine down.', last_scan: NOW / 1000 - 300 } }), NOW)?.body;
    expect(body).toBe('Engine down. Last good update 5 min ago.');
  });

  it('maps bell entries to pack targets', () => {
    expect(packTargetOf(null)).toBeNull();
    expect(packTargetOf({ kind: 'x' })).toBeNull();
    expect(packTargetOf({ pack: 'trader', screen: 'chart', symbol: 'BTC', market: 'perp' })).toEqual({
      packId: 'trader',
      screen: 'trader',
      params: { view: 'chart', symbol: 'BTC', market: 'perp' },
    });
    expect(packTargetOf({ pack: 'trader', screen: 'setup', setup_id: 's1' })?.params).toEqual({ view: 'setup', setupId: 's1' });
    expect(packTargetOf({ pack: 'trader' })?.params).toEqual({ view: 'feed' });
    expect([isQuietEntry({ quiet: true }), isQuietEntry({ catch_up: true }), isQuietEntry({})]).toEqual([true, true, false]);
  });
});

describe('sidebar entries and hosts', () => {
  it('lists switched-on packs with their badge and a dot when they need attention', () => {
    const onOpen = vi.fn();
    render(
      <PackEntries
        packs={[trader({ sidebar: { icon: 'ChartCandlestick', label: 'Trading', badge: 120 }, status: { state: 'offline', message: 'Down' } }), trader({ id: 'other', enabled: true })]}
        active="trader"
        onOpen={onOpen}
        registry={registry}
      />,
    );
    const entry = screen.getByRole('button', { name: /Trading/ });
    expect(entry.getAttribute('aria-current')).toBe('page');
    expect(screen.getByLabelText('99+ new').textContent).toBe('99+');
    expect(screen.getByLabelText('Advanced Charting & Trading needs attention')).toBeTruthy();
    expect(screen.getAllByRole('button')).toHaveLength(1);
    fireEvent.click(entry);
    expect(onOpen).toHaveBeenCalledWith({ packId: 'trader', screen: 'trader' });
  });

  it('draws nothing when no pack is on', () => {
    const { container } = render(<PackEntries packs={[trader({ enabled: false })]} onOpen={() => {}} registry={registry} />);
    expect(container.innerHTML).toBe('');
  });

  it('notes a card of a switched-off pack, and draws it when the pack is on or not in the list', async () => {
    const card = { type: 'trader_chart', symbol: 'ETH' };
    render(<PackCardHost card={card} packs={[trader({ enabled: false })]} context={context} registry={registry} />);
    expect(screen.getByText("Advanced Charting & Trading is switched off, so this card can't be shown.")).toBeTruthy();
    cleanup();
    render(<PackCardHost card={card} packs={[]} context={context} registry={registry} />);
    expect(await screen.findByText('chart of ETH')).toBeTruthy();
    cleanup();
    const { container } = render(<PackCardHost card={{ type: 'trader_unknown' }} packs={[trader()]} context={context} registry={registry} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows the screen, or the notice with its action in the frame', async () => {
    const target = { packId: 'trader', screen: 'trader' };
    render(<PackScreenHost target={target} pack={trader()} context={context} onRefresh={() => {}} registry={registry} />);
    expect(await screen.findByText('trading screen')).toBeTruthy();
    cleanup();
    const onRefresh = vi.fn();
    const { container } = render(
      <PackScreenHost target={target} pack={trader({ status: { state: 'offline' } })} context={context} onRefresh={onRefresh} registry={registry} />,
    );
    expect(container.querySelector('main.pack-screen .pack-off')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(onRefresh).toHaveBeenCalled();
    cleanup();
    render(<PackScreenHost target={{ packId: 'nope', screen: 'x' }} pack={trader({ enabled: false })} context={context} onRefresh={() => {}} registry={registry} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open settings' }));
    expect(context.openSettings).toHaveBeenCalled();
  });
});

describe('usePacks', () => {
  it('reloads on focus only once 20 s have passed, and keeps the list when a reload fails', async () => {
    vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
    const list = vi.fn().mockResolvedValue([trader()]);
    const { result } = renderHook(() => usePacks(true, list));
    await act(async () => {});
    expect(result.current.loaded).toBe(true);
    expect(list).toHaveBeenCalledTimes(1);
    vi.setSystemTime(NOW + 10_000);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(list).toHaveBeenCalledTimes(1);
    vi.setSystemTime(NOW + 25_000);
    list.mockRejectedValueOnce(new Error('503: down'));
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(list).toHaveBeenCalledTimes(2);
    expect(result.current.packs).toHaveLength(1);
  });
});
