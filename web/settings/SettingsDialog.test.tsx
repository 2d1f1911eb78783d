import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/apiTable';
import { screenForReport } from '../core/usage';
import { type AppSettings } from './AppSections';
import { SettingsDialog } from './SettingsDialog';
import { validSettingsTab } from './tabs';

vi.mock('../core/apiTable', () => ({ api: { saveAppSettings: vi.fn(), sharedLinks: vi.fn(async () => ({ chats: [] })) } }));

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function Host({ tab, start = null }: { tab?: string; start?: AppSettings | null }) {
  const [settings, setSettings] = useState<AppSettings | null>(start);
  return <SettingsDialog initialTab={tab} appSettings={settings} setAppSettings={setSettings} onClose={() => {}} />;
}

const selected = () => screen.getByRole('tab', { selected: true }).textContent;

describe('settings tabs', () => {
  it.each([
    ['about', false, 'about'],
    ['nowhere', false, 'account'],
    ['developer', false, 'account'],
    ['developer', true, 'developer'],
    [undefined, false, 'account'],
    [42, false, 'account'],
  ])('%j (developer allowed: %s) gives %s', (id, developer, expected) => {
    expect(validSettingsTab(id, developer)).toBe(expected);
  });

  it('opens an unknown tab at Account and follows the tour only to known tabs', () => {
    render(<Host tab="owner-only" />);
    expect(selected()).toBe('Account');
    expect(screen.getAllByRole('tab')).toHaveLength(16);
    act(() => void window.dispatchEvent(new CustomEvent('korvi-tour-tab', { detail: 'privacy' })));
    expect(selected()).toBe('Privacy');
    act(() => void window.dispatchEvent(new CustomEvent('korvi-tour-tab', { detail: 'not-a-tab' })));
    expect(selected()).toBe('Privacy');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Privacy and your data');
  });

  it('offers the custom connector button only on Connectors', () => {
    const fired = vi.fn();
    window.addEventListener('korvi:add-custom-connector', fired);
    render(<Host tab="connectors" />);
    fireEvent.click(screen.getByRole('button', { name: 'Add a custom connector' }));
    expect(fired).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('tab', { name: 'About' }));
    expect(screen.queryByRole('button', { name: 'Add a custom connector' })).toBeNull();
    window.removeEventListener('korvi:add-custom-connector', fired);
  });
});

describe('the end of each pane', () => {
  it.each(['account', 'about', 'privacy', 'connectors'])('%s ends with the back-to-top control', (tab) => {
    render(<Host tab={tab} />);
    const pane = screen.getByRole('tabpanel');
    const anchor = pane.lastElementChild;
    expect(anchor?.className).toBe('back-to-top-anchor');
    expect(anchor?.querySelector('button')?.title).toBe('Back to the top');
  });
});

describe('where a bug report says the user was', () => {
  it('names the settings tab while open, keeps the place before Account, and goes back to the chat', () => {
    const view = render(<Host tab="privacy" />);
    expect(screenForReport()).toBe('settings-privacy');
    fireEvent.click(screen.getByRole('tab', { name: 'Account' }));
    expect(screenForReport()).toBe('settings-privacy');
    view.unmount();
    expect(screenForReport()).toBe('chat');
  });
});

describe('keeping Korvi running, in a plain browser', () => {
  it('shows the value in force after saving Always on', async () => {
    vi.mocked(api.saveAppSettings).mockResolvedValueOnce({ keep_in_menu_bar: true, effective_keep_in_menu_bar: true } as never);
    render(<Host tab="app" start={{ keep_in_menu_bar: null, effective_keep_in_menu_bar: false }} />);
    const automatic = () => screen.getByLabelText(/^Automatic:/);
    expect(automatic().closest('label')?.textContent).toMatch(/\(now off\)$/);
    fireEvent.click(screen.getByLabelText('Always on'));
    await waitFor(() => expect(automatic().closest('label')?.textContent).toMatch(/\(now on\)$/));
    expect(api.saveAppSettings).toHaveBeenCalledWith(true);
    expect(screen.getByRole('status').textContent).toBe('Saved.');
  });

  it('reports a failed save', async () => {
    vi.mocked(api.saveAppSettings).mockRejectedValueOnce(new Error('500: disk full'));
    render(<Host tab="app" start={{ keep_in_menu_bar: null, effective_keep_in_menu_bar: false }} />);
    fireEvent.click(screen.getByLabelText('Off: closing the window quits Korvi'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe("Couldn't save that: disk full"));
  });

  it('disables open at login and saves notifications without asking for permission', async () => {
    render(<Host tab="app" />);
    expect(screen.getByRole('switch', { name: 'Open Korvi at login' })).toHaveProperty('disabled', true);
    expect(screen.getByText('Available in the installed app.')).toBeTruthy();
    const notifications = screen.getByRole('switch', { name: 'Notifications' });
    fireEvent.click(notifications);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Saved. No more notifications from Korvi.'));
    expect(localStorage.getItem('korvi-notifications')).toBe('off');
    fireEvent.click(notifications);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe("Saved. Your desktop will show Korvi's notifications."));
    expect(localStorage.getItem('korvi-notifications')).toBe('on');
  });
});
