import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TraderApiClient } from '../client/TraderApiClient';
import { defaultFilters, type Feed } from './feed';
import { useFeed } from './useFeed';

afterEach(() => vi.restoreAllMocks());

describe('the chart-read feed', () => {
  it('shows the reply for the filters now chosen even when an older one arrives last', async () => {
    const replies: ((f: Feed) => void)[] = [];
    vi.spyOn(TraderApiClient, 'setups').mockImplementation(() => new Promise((done) => replies.push(done as (f: Feed) => void)));
    const { result, rerender } = renderHook(({ market }) => useFeed({ ...defaultFilters, market }), { initialProps: { market: '' as '' | 'perp' } });
    rerender({ market: 'perp' });
    await waitFor(() => expect(replies).toHaveLength(2));
    act(() => replies[1]({ reads: [{ id: 'perp-read', symbol: 'ETH', market: 'perp' }] }));
    act(() => replies[0]({ reads: [{ id: 'any-read', symbol: 'BTC', market: 'spot' }] }));
    await waitFor(() => expect(result.current.feed?.reads?.[0].id).toBe('perp-read'));
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current.feed?.reads?.[0].id).toBe('perp-read');
  });
});
