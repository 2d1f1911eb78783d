import { cleanup, render, screen, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import MyAnalysts from './MyAnalysts';
import { outcomeLine } from './posts';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('followed analysts', () => {
  it.each([
    [{ result: 'hit', move_pct: 2.5 }, 'Outcome: played out · +2.5% their way'],
    [{ result: 'miss', move_pct: -1 }, "Outcome: didn't play out · -1.0% their way"],
    [{ result: 'odd' }, 'Outcome: odd'],
  ])('says %o as %s', (o, text) => {
    expect(outcomeLine(o)).toBe(text);
  });

  it('shows the first 30 of 45 calls and links only web addresses', async () => {
    vi.spyOn(TraderApiClient, 'analysts').mockResolvedValue({ analysts: [{ id: 1, handle: 'ada', link: 'javascript:alert(1)' }] });
    const calls = Array.from({ length: 45 }, (_, i) => ({ id: i, handle: 'ada', summary: `call ${i}` }));
    vi.spyOn(TraderApiClient, 'analystCalls').mockResolvedValue({ calls });
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue({ ok: false }));
    render(
      <ConfirmProvider>
        <MyAnalysts />
      </ConfirmProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Recent calls from @ada' }));
    await screen.findByText('Recent calls');
    expect(screen.getAllByRole('article')).toHaveLength(30);
    expect(screen.queryByRole('link', { name: '@ada' })).toBeNull();
    vi.unstubAllGlobals();
  });
});
