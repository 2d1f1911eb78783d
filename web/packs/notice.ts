// Pure rules behind the sidebar entry and the notice shown when a pack can't be used.

import { relativeTime } from './time';
import type { Pack } from './types';
import { PACK_TEXTS, packText } from './texts';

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
  if (!pack) return { title: PACK_TEXTS.loadingTitle, body: '', action: 'none' };
  const state = String(pack.status?.state ?? '');
  const message = pack.status?.message || '';
  const name = pack.name || PACK_TEXTS.someone;
  const t = (key: Parameters<typeof packText>[0]) => packText(key, { name });
  if (!pack.enabled || state === 'off') {
    return { title: t('offTitle'), body: message || t('offBody'), action: 'settings' };
  }
  if (state === 'not_configured') {
    return { title: t('notConfiguredTitle'), body: message || t('notConfiguredBody'), action: 'settings' };
  }
  if (state === 'unauthorized') {
    return { title: t('unauthorizedTitle'), body: message || t('unauthorizedBody'), action: 'settings' };
  }
  if (state === 'offline') {
    const last = pack.status?.last_ok || pack.status?.last_scan;
    const base = message || t('offlineBody');
    return { title: t('offlineTitle'), body: last ? `${base} ${packText('lastGood', { when: relativeTime(last, now) })}` : base, action: 'retry' };
  }
  return null;
}
