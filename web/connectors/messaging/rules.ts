// What each messaging card shows: its status pill, its one action and each account's line.

import type { Tone } from '../catalog/types';

export interface MessagingAccount {
  id: string;
  label: string;
  status?: string;
  servers?: string[] | null;
  channels?: boolean | null;
  workspace?: boolean | null;
}

export interface MessagingPlatform {
  key: string;
  name: string;
  status?: string;
  connect?: string;
  accounts?: MessagingAccount[];
  notes?: string[];
  ready?: boolean;
  not_ready?: string | null;
  can_announce?: boolean;
  announce?: boolean;
}

export function messagingStatus(p: MessagingPlatform): [string, Tone] {
  const assisted = p.connect === 'assisted';
  if (p.status === 'not_possible') return ['Not available', 'muted'];
  if (p.status === 'connected') return [assisted ? 'On' : 'Connected', 'ok'];
  if (p.status === 'needs_reconnect') return ['Reconnect', 'warn'];
  return [assisted ? 'Off' : 'Not connected', 'muted'];
}

/** The card's one action button, or null when the platform has none. */
export function messagingAction(p: MessagingPlatform): string | null {
  const hasAccounts = (p.accounts ?? []).length > 0;
  if (p.status === 'not_possible' || p.connect === 'assisted' || p.connect === 'none') return null;
  if (p.connect === 'bot_invite') return hasAccounts ? 'Add to another server' : "Add Korvi's bot to a server";
  if (p.status === 'needs_reconnect') return `Reconnect ${p.name}`;
  if (p.connect === 'google') return hasAccounts ? null : 'Add Google Chat to your Google sign-in';
  return hasAccounts ? `Add another ${p.name} account` : `Connect ${p.name}`;
}

export function messagingAccountLine(p: MessagingPlatform, a: MessagingAccount): string {
  switch (p.key) {
    case 'discord':
      return `In ${(a.servers ?? []).length ? (a.servers ?? []).join(', ') : 'no servers yet'}`;
    case 'teams':
      return `${a.label}${a.channels ? ' · chats and channels' : ' · chats (channels need your admin)'}`;
    case 'gchat':
      return a.workspace === false ? `${a.label} · a personal Gmail account can't use Google Chat's API` : a.label;
    default:
      return a.status === 'connected' ? a.label : `${a.label} · sign in again`;
  }
}
