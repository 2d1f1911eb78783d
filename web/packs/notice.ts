// Pure rules behind the sidebar entry and the notice shown when a pack can't be used.

import { relativeTime } from './time';
import type { Pack } from './types';

const ATTENTION = new Set(['offline', 'not_configured', 'unauthorized']);

/** The count pill's text: none when the pack is off or nothing is new. */
export function packBadge(pack: Pack): string | null {
  const badge = pack.sidebar?.badge;
  if (!pack.enabled || typeof badge !== 'number' || !(badge > 0)) return null;
  return badge > 99 ? '99+' : String(badge);
}

export function needsAttention(pack: Pack): boolean {
  return ATTENTION.has(String(pack.status?.state ?? ''));
}

export type NoticeAction = 'settings' | 'retry' | 'none';

export interface PackNotice {
  title: string;
  body: string;
  action: NoticeAction;
}

/** Why a pack can't be used right now, or null when it can. */
export function packNotice(pack: Pack | null | undefined, now: number = Date.now()): PackNotice | null {
  if (!pack) return { title: 'Loading packs', body: '', action: 'none' };
  const state = String(pack.status?.state ?? '');
  const message = pack.status?.message || '';
  const name = pack.name || 'This pack';
  if (!pack.enabled || state === 'off') {
    return { title: `${name} is switched off`, body: message || `Switch ${name} on in Settings to use it.`, action: 'settings' };
  }
  if (state === 'not_configured') {
    return { title: `${name} isn't set up yet`, body: message || `Finish setting up ${name} in Settings.`, action: 'settings' };
  }
  if (state === 'unauthorized') {
    return { title: `${name} needs you to sign in again`, body: message || `Reconnect ${name}'s account in Settings.`, action: 'settings' };
  }
  if (state === 'offline') {
    const last = pack.status?.last_ok || pack.status?.last_scan;
    const base = message || `${name} can't reach its engine right now.`;
    return { title: `${name} is offline`, body: last ? `${base} Last good update ${relativeTime(last, now)}.` : base, action: 'retry' };
  }
  return null;
}
