import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { RelayPanel } from './RelayPanel';
import { RelayStaleCard } from './RelayStaleCard';
import { lastSeenText, relayStateLine, type RelayStatus } from './relayText';
import { relayTexts as T } from './texts';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const NOW = Date.parse('2026-03-01T12:00:00Z');
const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();

describe('what the relay panel says', () => {
  it.each<[RelayStatus, string]>([
    [{ enabled: false, registered: true }, T.offState],
    [{ enabled: true, registered: true, last_error: 'removed' }, T.removedState],
    [{ enabled: true, last_error: 'offline' }, T.offlineState],
    [{ enabled: true, last_error: 'not_ready' }, T.notReadyState],
    [{ enabled: true, last_error: 'unavailable', registered: true }, T.notReadyState],
    [{ enabled: true, registered: true }, T.registeredState],
    [{ enabled: true, registered: false }, T.pairingState],
  ])('reads %o as the right state line', (status, line) => {
    expect(relayStateLine(status)).toBe(line);
  });

  it.each<[{ online?: boolean; last_seen_at?: string | null }, string]>([
    [{ online: true, last_seen_at: ago(999_999) }, 'Online now'],
    [{ last_seen_at: null }, 'Never seen'],
    [{ last_seen_at: ago(10) }, 'Last seen 1 minute ago'],
    [{ last_seen_at: ago(90) }, 'Last seen 2 minutes ago'],
    [{ last_seen_at: ago(59.5 * 60) }, 'Last seen 1 hour ago'],
    [{ last_seen_at: ago(47 * 3600) }, 'Last seen 47 hours ago'],
    [{ last_seen_at: ago(72 * 3600) }, 'Last seen 3 days ago'],
  ])('reads a device seen %o as %s', (device, text) => {
    expect(lastSeenText(device, NOW)).toBe(text);
  });
});

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

// A stand-in for the relay's operations: `status` is what the next status read answers.
function relayBackend(initial: RelayStatus) {
  const state = { status: { ...initial } as RelayStatus, sent: [] as Sent[] };
  const fetched = fakeFetch(json({}));
  fetched.mockImplementation(async (url: string, init?: RequestInit) => {
    const path = new URL(url, 'http://127.0.0.1').pathname;
    const method = init?.method ?? 'GET';
    if (method !== 'GET') state.sent.push({ method, path, body: init?.body ? JSON.parse(String(init.body)) : null });
    if (path === '/v1/relay/devices') return json({ devices: [] });
    if (path === '/v1/relay/settings') state.status = { ...state.status, ...(JSON.parse(String(init?.body)) as RelayStatus) };
    return json(state.status);
  });
  return state;
}

describe('the relay panel', () => {
  it('keeps what the user types in the name box through a refresh, and sends it once on leaving', async () => {
    const intervals = vi.spyOn(window, 'setInterval');
    const backend = relayBackend({ enabled: true, registered: true, name: 'Desk', sent_this_week: 0 });
    render(<RelayPanel />);
    const box = (await screen.findByDisplayValue('Desk')) as HTMLInputElement;
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: '  Study PC ' } });

    backend.status = { ...backend.status, sent_this_week: 4 };
    await act(async () => (intervals.mock.calls[0][0] as () => void)());
    expect(await screen.findByText('4 sent this week')).toBeTruthy();
    expect(box.value).toBe('  Study PC ');

    fireEvent.blur(box);
    await waitFor(() => expect(box.value).toBe('Study PC'));
    fireEvent.focus(box);
    fireEvent.blur(box);
    expect(backend.sent).toEqual([{ method: 'PUT', path: '/v1/relay/settings', body: { name: 'Study PC' } }]);

    // Left alone, the box follows the stored name again.
    backend.status = { ...backend.status, name: 'Renamed elsewhere' };
    await act(async () => (intervals.mock.calls[0][0] as () => void)());
    await waitFor(() => expect(box.value).toBe('Renamed elsewhere'));
  });

  it('asks once before turning on: a no sends nothing, a yes turns it on', async () => {
    const backend = relayBackend({ enabled: false, intro_seen: false, name: 'Desk' });
    render(
      <ConfirmProvider>
        <RelayPanel />
      </ConfirmProvider>,
    );
    const toggle = await screen.findByTestId('relay-switch');
    fireEvent.click(toggle);
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText(T.consentTitle)).toBeNull());
    expect(backend.sent).toEqual([]);
    expect((toggle as HTMLInputElement).checked).toBe(false);

    fireEvent.click(toggle);
    fireEvent.click(await screen.findByRole('button', { name: T.consentConfirm }));
    await waitFor(() => expect((screen.getByTestId('relay-switch') as HTMLInputElement).checked).toBe(true));
    expect(backend.sent).toEqual([{ method: 'PUT', path: '/v1/relay/settings', body: { enabled: true } }]);
  });
});

describe('the note of a computer that is not paired', () => {
  it('sends the user to Account, and names no switch that Settings does not have', async () => {
    relayBackend({ enabled: false, name: 'Desk' });
    render(<RelayPanel />);
    const note = await screen.findByText(/Settings → Account/);
    expect(note.textContent).not.toMatch(/[“"]/);
  });
});

describe('the stale remote task card', () => {
  const card = { type: 'relay_stale', task_id: 't1', conversation_id: 'c1', message_id: 'm1' };

  it.each([
    ['started', '', true],
    ['off', T.staleOff, false],
    ['busy', T.staleBusy, false],
    ['gone', T.staleGone, false],
    ['something else', '', false],
  ])('after the answer %s shows %j and reloads the chat', async (result, note, finished) => {
    const fetched = fakeFetch(json({ result }));
    const onDone = vi.fn();
    render(<RelayStaleCard card={card} onDone={onDone} />);
    fireEvent.click(screen.getByRole('button', { name: T.runNow }));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(JSON.parse(String(fetched.mock.calls[0][1]?.body))).toEqual({ task_id: 't1', conversation_id: 'c1', message_id: 'm1' });
    const button = screen.getByRole('button') as HTMLButtonElement;
    expect(button.disabled).toBe(finished);
    expect(button.textContent).toBe(finished ? T.running : T.runNow);
    expect(screen.getByTestId('relay-stale').querySelector('p')?.textContent ?? '').toBe(note);
  });

  it('shows why the request failed and lets the user try again', async () => {
    fakeFetch(json({ detail: 'The relay is down.' }, 500));
    const onDone = vi.fn();
    render(<RelayStaleCard card={card} onDone={onDone} />);
    fireEvent.click(screen.getByRole('button', { name: T.runNow }));
    expect(await screen.findByText('The relay is down.')).toBeTruthy();
    expect((screen.getByRole('button') as HTMLButtonElement).disabled).toBe(false);
    expect(onDone).not.toHaveBeenCalled();
  });
});
