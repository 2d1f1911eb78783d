import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import { perpLine, suggestBases, Watchlist, type WatchRow } from './Watchlist';
import { listLine } from './TradingViewImport';

beforeEach(() => {
  vi.spyOn(TraderApiClient, 'markets').mockResolvedValue({ markets: [{ base: 'BTC' }, { base: 'BCH' }, { base: 'ETH' }] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const row = (over: Partial<WatchRow>): WatchRow => ({ symbol: 'BTC', market: 'perp', price: 100, decimals: 2, change_24h_pct: 1, ...over });
const shown = (rows: WatchRow[], reload = () => {}) =>
  render(
    <ConfirmProvider>
      <Watchlist rows={rows} note="" selected={null} onOpen={() => {}} reload={reload} />
    </ConfirmProvider>,
  );

describe('the watchlist', () => {
  it.each([
    ['b', ['BTC', 'BCH']],
    [' e', ['ETH']],
    ['BTC', []],
    ['', []],
  ])('offers the bases starting with "%s": %o', (typed, want) => {
    expect(suggestBases(['BTC', 'BCH', 'ETH'], typed)).toEqual(want);
  });

  it.each([
    [{ funding_8h_pct: 0.0125, oi_change_24h_pct: 1.5 }, 'F +0.0125% OI +2%'],
    [{ funding_8h_pct: -0.003, oi_change_24h_pct: -4.2 }, 'F −0.0030% OI −4%'],
    [{}, ''],
  ])('writes the perp line of %o as "%s"', (r, line) => {
    expect(perpLine(r)).toBe(line);
  });

  it('shows funding and open interest for a perp only, the active setups, and says what the checkbox does', () => {
    shown([row({ funding_8h_pct: 0.01, oi_change_24h_pct: 1.5, active_setups: 2 }), row({ symbol: 'ETH', market: 'spot', funding_8h_pct: 0.01, checked: false })]);
    expect(screen.getByText('F +0.0100% OI +2%')).toBeTruthy();
    expect(screen.getAllByText(/^F /)).toHaveLength(1);
    expect(screen.getByLabelText('2 active setups')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Show chart reads for BTC' }).title).toBe('Its chart reads show in the feed. Uncheck to leave them out.');
    expect(screen.getByRole('checkbox', { name: 'Hidden: chart reads for ETH' }).title).toBe('Unchecked: its chart reads stay out of the feed. Check to show them again.');
  });

  it('imports a TradingView list and says what the engine does not scan', async () => {
    const bases = ['BTC', 'ETH', 'SOL', 'XRP', 'DOGE', 'ADA', 'LINK', 'AVAX', 'DOT'];
    vi.spyOn(TraderApiClient, 'tvWatchlists').mockResolvedValue({ watchlists: [{ name: 'Alts', bases }] });
    const imported = vi.spyOn(TraderApiClient, 'importBases').mockResolvedValue({ added: ['BTC', 'ETH'], unknown: ['LINK', 'DOT'] });
    const reload = vi.fn();
    shown([], reload);
    fireEvent.click(screen.getByRole('button', { name: 'TradingView' }));
    expect(screen.getByText('Reading your watchlists…')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Alts · BTC · ETH · SOL · XRP · DOGE · ADA · LINK · AVAX …' }));
    expect(imported).toHaveBeenCalledWith(bases);
    await screen.findByText("Added 2; the engine doesn't scan LINK, DOT yet.");
    expect(reload).toHaveBeenCalled();
  });

  it('says so when the TradingView account has no lists', async () => {
    vi.spyOn(TraderApiClient, 'tvWatchlists').mockResolvedValue({ watchlists: [] });
    shown([]);
    fireEvent.click(screen.getByRole('button', { name: 'TradingView' }));
    await screen.findByText('No TradingView watchlists found.');
    expect(listLine({ name: 'Two', bases: ['A', 'B'] })).toBe('Two · A · B');
  });

  it('offers the scanned bases in the add field as the user types', async () => {
    shown([]);
    const field = screen.getByRole('combobox', { name: 'Add a symbol (BTC, CRV…)' });
    fireEvent.change(field, { target: { value: 'b' } });
    await waitFor(() => expect([...document.querySelectorAll('#trader-watch-bases option')].map((o) => o.getAttribute('value'))).toEqual(['BTC', 'BCH']));
  });
});
