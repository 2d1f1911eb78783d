import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const opened = vi.hoisted(() => [] as string[]);
vi.mock('../../core/bridge', async (real) => ({ ...(await real<object>()), openLink: async (url: string) => void opened.push(url) }));

import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { type AppleApp, ApplePanel, appState, openWebLink, switchMessage } from './ApplePanel';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  opened.length = 0;
});

const app = (over: Partial<AppleApp>): AppleApp => ({ id: 'mail', name: 'Mail', ...over });

describe('the Apple apps panel', () => {
  it.each([
    [app({ status: 'denied', on: true }), 'Needs permission in the Privacy & Security settings'],
    [app({ status: 'restricted' }), 'Needs permission in the Privacy & Security settings'],
    [app({ status: 'on_use' }), 'Off'],
    [app({ status: 'on_use', on: true }), 'On — asked the first time Korvi uses it'],
    [app({ status: 'authorized', on: true }), 'On'],
  ])('reads %o as %s', (a, line) => {
    expect(appState(a)).toBe(line);
  });

  it.each([
    [app({ on: true, status: 'authorized' }), true, null, 'Apple Mail is on.'],
    [app({ on: true, status: 'denied' }), true, null, 'Apple Mail still needs permission. Use Open privacy settings below.'],
    [app({ on: false }), false, null, 'Apple Mail is off.'],
    [app({ on: true }), true, 'Done by the backend.', 'Done by the backend.'],
  ])('after switching %o on=%s the message is the right one', (a, on, message, text) => {
    expect(switchMessage(a, on, message)).toBe(text);
  });

  it('opens only web addresses', () => {
    for (const url of ['https://example.com/a', 'file:///etc/passwd', 'x-apple.systempreferences:privacy', 'javascript:alert(1)']) openWebLink(url);
    expect(opened).toEqual(['https://example.com/a']);
  });

  it('says the list could not be read and still says the apps are absent here', async () => {
    fakeFetch(json({ detail: 'down' }, 500));
    render(<ApplePanel />);
    expect(await screen.findByText("Korvi couldn't read the list of Apple apps. Try again.")).toBeTruthy();
    expect(screen.getByText(/This computer doesn't have them/)).toBeTruthy();
  });

  it.each([
    ['a settings page', 'https://help.example/fda', ['https://help.example/fda']],
    ['no settings page, as on a computer without Messages', null, null],
  ])('shows how to turn on reading when the reply needs Full Disk Access and names %s', async (_what, url, opens) => {
    const messages = { id: 'messages', name: 'Messages', on: true, status: 'authorized', reading: false };
    const fetched = fakeFetch(json({ apps: [messages] }));
    fetched.mockImplementation(async (address: string) =>
      address.includes('/messages/reading') ? json({ app: messages, needs_fda: true, steps: ['Open it.', 'Tick Korvi.'], url }) : json({ apps: [messages] }),
    );
    render(<ApplePanel />);
    fireEvent.click(await screen.findByRole('switch', { name: 'Read my messages' }));
    expect(await screen.findByText('How to turn this on')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Open it.', 'Tick Korvi.']);
    const button = screen.queryByRole('button', { name: 'Open Full Disk Access settings' });
    expect(button !== null).toBe(opens !== null);
    if (button) fireEvent.click(button);
    expect(opened).toEqual(opens ?? []);
  });
});
