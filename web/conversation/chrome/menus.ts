// What each small menu around the chat offers, as data: the sidebar's account and settings menus
// and the chat header's actions. The components draw these lists; the main screen carries out
// the actions.

import { KEYS } from '../texts';

export type MenuAction =
  | { do: 'settings'; tab: string }
  | { do: 'help' }
  | { do: 'signOut' }
  | { do: 'tour' }
  | { do: 'memory' }
  | { do: 'skills' }
  | { do: 'copy'; form: 'text' | 'markdown' }
  | { do: 'share' };

export type MenuEntry =
  | { kind: 'item'; label: string; action: MenuAction; hint?: string; danger?: boolean }
  | { kind: 'line'; text: string }
  | { kind: 'separator' };

const item = (label: string, action: MenuAction, extra: { hint?: string; danger?: boolean } = {}): MenuEntry => ({ kind: 'item', label, action, ...extra });
const SEPARATOR: MenuEntry = { kind: 'separator' };

export const UPDATE_READY_LABEL = '1 update ready';

export function accountMenu(s: { email: string | null }): MenuEntry[] {
  return [
    ...(s.email ? [{ kind: 'line', text: s.email } as MenuEntry] : []),
    item('Settings', { do: 'settings', tab: 'account' }),
    item('Help', { do: 'help' }),
    SEPARATOR,
    item('Sign out', { do: 'signOut' }),
  ];
}

export function accountMenuLabels(s: { name: string | null; email: string | null }): { trigger: string; popover: string; shown: string } {
  const shown = s.name?.trim() || 'You';
  return {
    trigger: `Account menu for ${shown}`,
    popover: s.email ? `Account menu, ${s.email}` : 'Account menu',
    shown,
  };
}

export function settingsMenu(): MenuEntry[] {
  return [
    item('Account', { do: 'settings', tab: 'account' }),
    item('Take a tour', { do: 'tour' }),
    item('Personalization', { do: 'settings', tab: 'personalization' }),
    item('Connectors', { do: 'settings', tab: 'connectors' }),
    item('Memory', { do: 'memory' }),
    item('Skills library', { do: 'skills' }),
    item('Activity', { do: 'settings', tab: 'activity' }),
    SEPARATOR,
    item('Sign out', { do: 'signOut' }),
  ];
}

/** The settings button's name and badge: it says so when an update waits to be installed. */
export function settingsTrigger(s: { updateReady: boolean }): { label: string; badge: string | null } {
  return s.updateReady ? { label: `Settings, ${UPDATE_READY_LABEL}`, badge: '1' } : { label: 'Settings', badge: null };
}

/** The chat header's "Chat actions"; a private chat is told why it has no link to share. */
export function chatActionsMenu(s: { privateChat: boolean; privateReason: string }): MenuEntry[] {
  return [
    item('Copy chat', { do: 'copy', form: 'text' }, { hint: `Hold ${KEYS.markdown} for Markdown · ${KEYS.copyChat}` }),
    item('Copy chat as Markdown', { do: 'copy', form: 'markdown' }),
    item('Share chat…', { do: 'share' }),
    ...(s.privateChat ? [{ kind: 'line', text: s.privateReason } as MenuEntry] : []),
  ];
}

/** What a place (a project, or Everyday chats) offers from its "more" menu. */
export type PlaceItem = 'page' | 'skills' | 'memory' | 'files' | 'google' | 'sites';

export function placeMenu(place: 'project' | 'everyday'): { item: PlaceItem; label: string }[] {
  return [
    ...(place === 'project'
      ? [
          { item: 'page' as const, label: 'Open project page' },
          { item: 'skills' as const, label: 'Skills in this project' },
        ]
      : [{ item: 'skills' as const, label: 'Skills for everyday chats' }]),
    { item: 'memory', label: 'What Korvi remembers' },
    { item: 'files', label: 'Files' },
    { item: 'google', label: 'Google account' },
    { item: 'sites', label: 'Websites, stores & home' },
  ];
}
