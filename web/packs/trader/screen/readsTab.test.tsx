import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultFilters, type FeedRead } from './feed';
import { ReadsTab } from './ReadsTab';

vi.mock('./ReadThumb', () => ({ ReadThumb: () => null }));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const reads: FeedRead[] = ['BTC', 'ETH'].map((s) => ({ id: s.toLowerCase(), symbol: s, market: 'perp', headline: `${s} read` }));

describe('the Chart reads tab', () => {
  it('keeps the undo of a later dismissal for its own 9 s', async () => {
    vi.useFakeTimers();
    const undo = vi.fn();
    render(
      <ReadsTab
        feed={{ reads }}
        error=""
        filters={defaultFilters}
        setFilters={() => {}}
        selected={null}
        select={() => {}}
        analystsOpen={false}
        detailTf={null}
        setDetailTf={() => {}}
        onChartReady={() => {}}
        actions={{ levelAlert: () => {}, tvAlert: () => {}, ask: () => {} }}
        dismissed={(r) => Promise.resolve({ base: r.symbol, lists: ['watchlist'] })}
        undo={undo}
        reloadAll={() => {}}
      />,
    );
    const dismiss = (i: number) => fireEvent.click(screen.getAllByRole('button', { name: 'Dismiss' })[i]);
    await act(async () => dismiss(0));
    await act(async () => vi.advanceTimersByTime(5000));
    await act(async () => dismiss(1));
    await act(async () => vi.advanceTimersByTime(5000));
    expect(screen.getByText('Dismissed. ETH is unchecked on your Watchlist.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(undo).toHaveBeenCalledWith('eth');
    await act(async () => dismiss(0));
    await act(async () => vi.advanceTimersByTime(9000));
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
  });
});
