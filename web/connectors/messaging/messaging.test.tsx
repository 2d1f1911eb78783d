import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ConfirmProvider } from '../../core/confirm';
import { MessagingSection } from './MessagingSection';
import { type MessagingPlatform, messagingAccountLine, messagingAction, messagingStatus } from './rules';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: {
    messaging: vi.fn(),
    messagingConnect: vi.fn(async () => ({ auth_url: 'http://127.0.0.1:8000/_fake/authorize?state=s' })),
    messagingDiscordServers: vi.fn(),
    connectorAccounts: vi.fn(async () => ({ connectors: [] })),
  },
}));

const m = vi.mocked(api);
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const p = (over: Partial<MessagingPlatform>): MessagingPlatform => ({ key: 'slack', name: 'Slack', status: 'not_connected', ready: true, accounts: [], ...over });
const one = [{ id: 'a', label: 'Kim', status: 'connected', servers: ['Home', 'Work'], channels: false, workspace: false }];

describe('messaging cards', () => {
  it.each<[string, MessagingPlatform, string, string | null]>([
    ['not available', p({ status: 'not_possible', connect: 'none' }), 'Not available', null],
    ['assisted and on', p({ key: 'whatsapp', status: 'connected', connect: 'assisted' }), 'On', null],
    ['assisted and off', p({ key: 'whatsapp', status: 'off', connect: 'assisted' }), 'Off', null],
    ['a bot without servers', p({ key: 'discord', name: 'Discord', connect: 'bot_invite' }), 'Not connected', "Add Korvi's bot to a server"],
    ['a bot already in one', p({ key: 'discord', status: 'connected', connect: 'bot_invite', accounts: one }), 'Connected', 'Add to another server'],
    ['one that needs a new sign-in', p({ status: 'needs_reconnect', accounts: one }), 'Reconnect', 'Reconnect Slack'],
    ['Google Chat with an account', p({ key: 'gchat', status: 'connected', connect: 'google', accounts: one }), 'Connected', null],
    ['Google Chat without one', p({ key: 'gchat', connect: 'google' }), 'Not connected', 'Add Google Chat to your Google sign-in'],
    ['a sign-in with an account', p({ status: 'connected', accounts: one }), 'Connected', 'Add another Slack account'],
  ])('%s', (_name, platform, pill, action) => {
    expect(messagingStatus(platform)[0]).toBe(pill);
    expect(messagingAction(platform)).toBe(action);
  });

  it.each<[string, string]>([
    ['discord', 'In Home, Work'],
    ['teams', 'Kim · chats (channels need your admin)'],
    ['gchat', "Kim · a personal Gmail account can't use Google Chat's API"],
    ['slack', 'Kim'],
  ])('the account line on %s', (key, line) => {
    expect(messagingAccountLine(p({ key }), one[0])).toBe(line);
  });

  it('asks Teams for channels when ticked, and adds Discord servers once the bot is in', async () => {
    const discord = p({ key: 'discord', name: 'Discord', connect: 'bot_invite' });
    m.messaging.mockResolvedValue({ platforms: [p({ key: 'teams', name: 'Microsoft Teams' }), discord] });
    m.messagingDiscordServers.mockResolvedValue({ platforms: [{ ...discord, status: 'connected', accounts: one }] });
    render(
      <ConfirmProvider>
        <MessagingSection />
      </ConfirmProvider>,
    );
    fireEvent.click(await screen.findByRole('checkbox', { name: /Also read channel messages/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Connect Microsoft Teams' }));
    await waitFor(() => expect(m.messagingConnect).toHaveBeenCalledWith('teams', true));
    fireEvent.click(screen.getByRole('button', { name: /I've added it/ }));
    expect(await screen.findByText('In Home, Work')).toBeTruthy();
  });
});
