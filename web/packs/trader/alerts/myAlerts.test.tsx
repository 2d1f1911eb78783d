import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import { alertLine, newAlert, paramsToSend, type UserAlert } from './alertKinds';
import { MyAlerts } from './MyAlerts';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const markets = [{ symbol: 'BTC', market: 'perp' as const, display: 'BTC' }];
const shown = (alerts: UserAlert[] = [], offered = markets) => {
  vi.spyOn(TraderApiClient, 'userAlerts').mockResolvedValue({ alerts });
  render(
    <ConfirmProvider>
      <MyAlerts markets={offered} />
    </ConfirmProvider>,
  );
};

describe('the params an alert sends', () => {
  it.each([
    ['price_cross', { level: '61250.5', direction: 'above' }, { level: 61250.5, direction: 'above' }],
    ['pattern', { event: 'breaks', pattern: '  Bull  Flag ' }, { event: 'breaks', pattern: 'bull_flag' }],
    ['zone', { low: '10', high: ' 12 ', event: 'enter' }, { low: 10, high: 12, event: 'enter' }],
    ['price_touch', { level: 'abc' }, { level: 'abc' }],
  ])('%s %o goes out as %o', (kind, params, sent) => {
    expect(paramsToSend(kind, params)).toEqual(sent);
  });

  it.each([
    [{}, 'once · not fired yet · from app'],
    [{ note: 'range low', repeat: true, cooldown_minutes: 240, fired_count: 3, enabled: false, quiet_hours: { start: '22:00', end: '07:00', tz: 'UTC' } }, 'range low · repeats · at most every 240 min · quiet 22:00–07:00 · fired 3× · off · from app'],
  ])('an alert %o reads "%s"', (over, line) => {
    expect(alertLine({ ...newAlert(markets), ...over })).toBe(line);
  });
});

describe('the My alerts tab', () => {
  it('saves a new level alert with the level as a number and lists it again', async () => {
    vi.spyOn(TraderApiClient, 'prefs').mockResolvedValue({ watch_notify: true });
    const save = vi.spyOn(TraderApiClient, 'saveUserAlert').mockResolvedValue({});
    shown();
    await screen.findByText(/^No alerts yet/);
    fireEvent.click(screen.getByRole('button', { name: 'New alert' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save alert' }));
    expect(save).not.toHaveBeenCalled();
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Level' }), { target: { value: '61250.5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save alert' }));
    await waitFor(() => expect(save).toHaveBeenCalledWith(expect.objectContaining({ symbol: 'BTC', market: 'perp', kind: 'price_cross', source: 'app', params: { level: 61250.5, direction: 'above' } })));
    await waitFor(() => expect(TraderApiClient.userAlerts).toHaveBeenCalledTimes(2));
  });

  it('with an empty watchlist asks for a coin instead of a level the user has filled in', async () => {
    vi.spyOn(TraderApiClient, 'prefs').mockResolvedValue({ watch_notify: true });
    const save = vi.spyOn(TraderApiClient, 'saveUserAlert').mockResolvedValue({});
    shown([], []);
    fireEvent.click(await screen.findByRole('button', { name: 'New alert' }));
    expect(screen.queryByRole('combobox', { name: 'Market' })).toBeNull();
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Level' }), { target: { value: '100' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save alert' }));
    expect(screen.queryByText(/Fill in the level/)).toBeNull();
    expect(screen.getAllByText(/Add a coin to your watchlist first/).length).toBeGreaterThan(0);
    expect(save).not.toHaveBeenCalled();
  });

  it('puts the watchlist switch back when saving it fails', async () => {
    vi.spyOn(TraderApiClient, 'prefs').mockResolvedValue({ watch_notify: true });
    vi.spyOn(TraderApiClient, 'setWatchNotify').mockRejectedValue(new Error('The engine is away.'));
    shown();
    const sw = await screen.findByRole('switch');
    fireEvent.click(sw);
    await screen.findByText('The engine is away.');
    expect(sw.getAttribute('aria-checked')).toBe('true');
  });
});
