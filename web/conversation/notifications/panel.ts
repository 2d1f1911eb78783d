// The bell's list, as pure rules: which entries are shown, how each reads, and which unread ones
// the opening of the panel may mark read (only those the user actually got to see).

import { allowedLink } from '../../core/bridge';
import type { NotificationRecord } from '../notices/notify';

export const RECENT_SHOWN = 30;
const APPROVAL_FALLBACK = 'An approval is waiting';

export interface WaitingApproval {
  id: string;
  task_id?: string;
  conversation_id?: string | null;
  action_type?: string;
  expected_effect?: string;
  data_summary?: string;
}

export function recentShown(list: readonly NotificationRecord[]): NotificationRecord[] {
  return list.slice(0, RECENT_SHOWN);
}

/** Ids the panel shows as unread: the ones its opening marks read. Entries past the first 30 stay unread. */
export function unreadShownIds(list: readonly NotificationRecord[]): string[] {
  return recentShown(list)
    .filter((n) => !n.read)
    .map((n) => n.id);
}

export function approvalLine(a: WaitingApproval): string {
  return a.expected_effect || a.data_summary || APPROVAL_FALLBACK;
}

export function memoryLine(n: number): string {
  return n === 1 ? '1 memory to review' : `${n} memories to review`;
}

export function skillLine(n: number): string {
  return n === 1 ? '1 skill suggestion' : `${n} skill suggestions`;
}

export function bodyLine(n: NotificationRecord): string {
  const body = n.body ?? '';
  return n.data?.quiet ? `${body} · quiet hours` : body;
}

export function packOf(n: NotificationRecord): string | null {
  const pack = n.data?.pack;
  return typeof pack === 'string' && pack ? pack : null;
}

/** Whether a pack's bell picture belongs on the entry: a pack notification about one setup or one of the user's alerts. */
export function wantsThumb(n: NotificationRecord): boolean {
  if (packOf(n) === null) return false;
  const d = n.data ?? {};
  const setup = typeof d.setup_id === 'string' && d.setup_id !== '';
  const alert = typeof d.user_alert_id === 'string' && typeof d.symbol === 'string';
  return setup || alert;
}

/**
 * An outside page an entry points to, when it carries one and opens no chat or screen of its own:
 * only web and mail links pass, and they leave through the page's link opener, never the page itself.
 */
export function outsideLink(n: NotificationRecord): string | null {
  const url = n.data?.url;
  if (typeof url !== 'string' || n.conversation_id || packOf(n)) return null;
  return allowedLink(url);
}
