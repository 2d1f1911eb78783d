import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { type SettingsHost, normalizePersonalSettings } from '../personal';
import { forgetCities } from './cities';
import { LocationRow } from './LocationQuestion';
import { locationTexts } from './location';
import { SyncRow } from './SyncRow';
import { UsageChoiceDialog, UsageStatsPanel } from './usage';

vi.mock('../../core/apiTable', () => ({ api: { setUsage: vi.fn(), usageSettings: vi.fn(), usageRecent: vi.fn() } }));

const fakeHost = (stored: Record<string, unknown>, more: Partial<SettingsHost> = {}) =>
  ({ values: normalizePersonalSettings(stored), note: null, save: vi.fn(), sync: undefined, ...more }) as unknown as SettingsHost;

beforeEach(() => {
  vi.mocked(api.setUsage).mockReset();
  vi.mocked(api.usageSettings).mockReset();
  vi.mocked(api.usageRecent).mockReset();
});
afterEach(() => {
  cleanup();
  forgetCities();
  vi.unstubAllGlobals();
});

describe('the location row', () => {
  it('asks with the switch held, then saves asked, status, switch and place in that order', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ v: 1, cities: [['Lyon', '', 'FR', 45.75, 4.85]] })));
    let answer!: () => void;
    vi.stubGlobal('navigator', {
      geolocation: { getCurrentPosition: (ok: PositionCallback) => (answer = () => ok({ coords: { latitude: 45.7, longitude: 4.9 } } as GeolocationPosition)) },
    });
    const host = fakeHost({ approx_location: false });
    render(<LocationRow host={host} />);
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(answer).toBeTypeOf('function'));
    expect(screen.getByRole('switch').hasAttribute('disabled')).toBe(true);
    await act(async () => answer());
    expect(vi.mocked(host.save).mock.calls).toEqual([
      ['location_status', 'waiting'],
      ['location_asked', true],
      ['location_status', 'ok'],
      ['approx_location', true],
      ['location_place', { city: 'Lyon', country: 'FR', source: 'browser' }],
    ]);
    expect(screen.getByRole('switch').hasAttribute('disabled')).toBe(false);
  });

  it('names the time-zone city it fell back on, and switching off clears the place at once', () => {
    const host = fakeHost({ approx_location: true, location_place: { city: 'Paris', country: 'FR', source: 'timezone' } });
    render(<LocationRow host={host} />);
    expect(screen.getByText(/Right now: Paris, FR \(from your time zone\)\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('switch'));
    expect(vi.mocked(host.save).mock.calls).toEqual([
      ['approx_location', false],
      ['location_place', {}],
      ['location_status', 'unknown'],
    ]);
  });

  it('shows the fell-back note when the position is refused', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ v: 1, cities: [['Paris', '', 'FR', 48.86, 2.35]] })));
    vi.stubGlobal('navigator', { geolocation: { getCurrentPosition: (_ok: unknown, fail: PositionErrorCallback) => fail({ code: 1 } as GeolocationPositionError) } });
    vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions').mockReturnValue({ timeZone: 'Europe/Paris' } as Intl.ResolvedDateTimeFormatOptions);
    const host = fakeHost({});
    render(<LocationRow host={host} />);
    fireEvent.click(screen.getByRole('switch'));
    expect((await screen.findByRole('status')).textContent).toContain(locationTexts.fellBack('Paris'));
    expect(vi.mocked(host.save).mock.calls.slice(-3)).toEqual([
      ['location_status', 'denied'],
      ['approx_location', true],
      ['location_place', { city: 'Paris', country: 'FR', source: 'timezone' }],
    ]);
    vi.restoreAllMocks();
  });
});

describe('the chat-sync row', () => {
  it.each([
    ['needs_choice', 'Add my chats to my account', 'choose'],
    ['error', 'Try again', 'retry'],
    ['on', 'Sync now', 'syncNow'],
  ] as const)('%s offers %s; a failure says so in one line and keeps the status', async (state, label, op) => {
    const sync = {
      status: { state, line: 'The line from the account.' },
      choose: vi.fn(async () => ({ state: 'on', line: 'Chosen.' })),
      retry: vi.fn(async () => ({ state: 'on', line: 'Retried.' })),
      syncNow: vi.fn(async () => ({ state: 'on', line: 'Synced.' })),
    };
    sync[op].mockRejectedValueOnce(new Error('offline'));
    render(<SyncRow host={{ sync }} />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect((await screen.findByRole('alert')).textContent?.trim()).not.toBe('');
    expect(screen.getByText(/The line from the account\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(screen.queryByText(/The line from the account\./)).toBeNull();
    if (op === 'choose') expect(sync.choose).toHaveBeenLastCalledWith('upload');
  });
});

describe('usage statistics', () => {
  it("saves Don't share as a first-launch choice, and lets the user try again after a failure", async () => {
    vi.mocked(api.setUsage).mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce({ choice: 'off' });
    const done = vi.fn();
    render(<UsageChoiceDialog onDone={done} />);
    fireEvent.click(screen.getByRole('button', { name: "Don't share" }));
    expect((await screen.findByRole('alert')).textContent).toBe("Couldn't save your choice.");
    expect(screen.getByRole('button', { name: "Don't share" }).hasAttribute('disabled')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: "Don't share" }));
    await waitFor(() => expect(done).toHaveBeenCalledWith(false));
    expect(vi.mocked(api.setUsage).mock.calls).toEqual([
      [false, 'first_launch'],
      [false, 'first_launch'],
    ]);
  });

  it('lists recent events with a two-digit UTC hour and whether each was sent', async () => {
    vi.mocked(api.usageSettings).mockResolvedValue({ choice: 'on' });
    vi.mocked(api.usageRecent).mockResolvedValue({ events: [{ line: 'Opened Talk', day: 'Dec 17', hour: 7, sent: false }] });
    render(<UsageStatsPanel />);
    await waitFor(() => expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('true'));
    fireEvent.click(screen.getByRole('button', { name: "See what's shared" }));
    expect((await screen.findByText('Dec 17 · 07:00 UTC · waiting to be sent')).closest('li')?.textContent).toContain('Opened Talk');
  });
});
