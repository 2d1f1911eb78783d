// Which notifications reach the desktop, and which chat or pack screen opens when the user comes
// back. Pure rules over the screen's bookkeeping; the hook in useNotices.ts runs them on timers.

import { epochMs, newNotifications } from '../../core/helpers';

export const NOTIFICATIONS_KEY = 'korvi-notifications';
export const RETURN_WITHIN_MS = 600_000;
export const APPROVAL_TITLE = 'Korvi needs your OK';
const APPROVAL_FALLBACK = 'An action is waiting for your approval.';

export interface NotificationRecord {
  id: string;
  kind?: string;
  title?: string;
  body?: string;
  read?: boolean;
  created_at?: string;
  conversation_id?: string | null;
  approval_id?: string | null;
  data?: Record<string, unknown> | null;
}

export interface PackTarget {
  packId: string;
  screen: string;
  params: Record<string, unknown>;
}

export interface ReturnTarget {
  pack?: PackTarget;
  conversationId?: string;
  notificationId?: string;
  at: number;
}

export interface DesktopNote {
  title: string;
  body: string;
  /** Handed back to the page when the user clicks the notification on the desktop. */
  action?: { kind: string; data: Record<string, unknown> };
}

/** Only "off" switches desktop notifications off; anything else, or no storage, means on. */
export function notificationsOn(raw: string | null): boolean {
  return raw !== 'off';
}

const SETTING_FOR: Readonly<Record<string, string>> = {
  task_done: 'notify_reply_finished',
  schedule_done: 'notify_scheduled',
  schedule_missed: 'notify_scheduled',
  schedule: 'notify_scheduled',
  approval: 'notify_approvals',
  approval_needed: 'notify_approvals',
  connector: 'notify_connectors',
  connector_error: 'notify_connectors',
  signin_expired: 'notify_connectors',
};

type Settings = Record<string, unknown> | null | undefined;

/** A kind outside the map is always allowed; a mapped kind follows its personal setting (on unless false). */
export function notificationAllowed(kind: string | undefined, settings: Settings): boolean {
  const key = kind !== undefined && Object.prototype.hasOwnProperty.call(SETTING_FOR, kind) ? SETTING_FOR[kind] : null;
  return key === null || settings?.[key] !== false;
}

/** One desktop notification per approval: false when approval notifications are off or the id was announced. */
export function approvalNotifyOnce(id: string | null | undefined, announced: Set<string>, settings: Settings): boolean {
  if (settings?.notify_approvals === false) return false;
  if (!id) return true;
  if (announced.has(id)) return false;
  announced.add(id);
  return true;
}

export function packTarget(data: Record<string, unknown> | null | undefined): PackTarget | null {
  const pack = data?.pack;
  if (typeof pack !== 'string' || !pack) return null;
  if (data?.screen === 'chart' && typeof data.symbol === 'string' && data.symbol)
    return { packId: pack, screen: pack, params: { view: 'chart', symbol: data.symbol, market: data.market } };
  return { packId: pack, screen: pack, params: { view: data?.screen === 'setup' ? 'setup' : 'feed', setupId: data?.setup_id } };
}

/** A backend time in epoch milliseconds (a time without a zone mark is UTC); NaN when unreadable. */
export function parseTime(text: unknown): number {
  return typeof text === 'string' ? (epochMs(text) ?? NaN) : NaN;
}

export interface NoticeContext {
  on: boolean;
  focused: boolean;
  openId: string | null;
  settings: Settings;
  now: number;
}

export interface NoticeBook {
  seen: Set<string>;
  announced: Set<string>;
  startedAt: number;
}

export interface NoticePlan {
  shows: DesktopNote[];
  returnTarget: ReturnTarget | null;
  schedulesChanged: boolean;
}

/** Walks a fetched list: new entries are handled once each by their kind; every id is then seen. */
export function planNotifications(list: readonly NotificationRecord[], book: NoticeBook, ctx: NoticeContext): NoticePlan {
  const plan: NoticePlan = { shows: [], returnTarget: null, schedulesChanged: false };
  const titled = (n: NotificationRecord, body: string) => plan.shows.push({ title: n.title ?? '', body });
  for (const n of newNotifications(list, book.seen, book.startedAt)) {
    book.seen.add(n.id);
    const data = n.data ?? {};
    if (n.kind === 'day_brief') {
      if (ctx.on && !ctx.focused) titled(n, '');
    } else if (n.kind === 'home_alert') {
      if (ctx.on) plan.shows.push({ title: n.title ?? '', body: '', action: { kind: 'home_alert', data } });
    } else if (n.kind === 'mail') {
      if (data.banner && ctx.on && !ctx.focused) titled(n, '');
    } else if (data.quiet || data.catch_up) {
      // Quiet entries and catch-up summaries only go to the bell.
    } else if (packTarget(data)) {
      if (!ctx.on) continue;
      plan.returnTarget = { pack: packTarget(data) ?? undefined, notificationId: n.id, at: ctx.now };
      titled(n, n.body ?? '');
    } else {
      const looking = ctx.focused && !!n.conversation_id && n.conversation_id === ctx.openId;
      if (!notificationAllowed(n.kind, ctx.settings) || !ctx.on || looking) continue;
      if (n.approval_id && !approvalNotifyOnce(n.approval_id, book.announced, ctx.settings)) continue;
      if (n.conversation_id) plan.returnTarget = { conversationId: n.conversation_id, notificationId: n.id, at: ctx.now };
      titled(n, n.body ?? '');
    }
  }
  for (const n of list) book.seen.add(n.id);
  plan.schedulesChanged = list.some((n) => !n.read && n.kind === 'schedule_run');
  return plan;
}

export interface Approval {
  id: string;
  action_type?: string;
  task_id?: string;
  expected_effect?: string;
  data_summary?: string;
}

export interface ApprovalBook {
  /** Null until the first look after coming online. */
  known: Set<string> | null;
  announced: Set<string>;
}

/** Pending approvals that appeared since the last look; the first look only learns them. */
export function watchApprovals(
  approvals: readonly Approval[],
  book: ApprovalBook,
  ctx: NoticeContext & { conversationOfTask: (taskId: string | undefined) => string | null },
): { shows: DesktopNote[]; returnTarget: ReturnTarget | null } {
  const out = { shows: [] as DesktopNote[], returnTarget: null as ReturnTarget | null };
  const pending = approvals.filter((a) => a.action_type !== 'user_interrupt');
  if (book.known === null) {
    book.known = new Set(pending.map((a) => a.id));
    return out;
  }
  for (const a of pending) {
    if (book.known.has(a.id)) continue;
    book.known.add(a.id);
    const chat = ctx.conversationOfTask(a.task_id);
    const looking = ctx.focused && chat !== null && chat === ctx.openId;
    if (!ctx.on || looking || book.announced.has(a.id)) continue;
    book.announced.add(a.id);
    if (chat) out.returnTarget = { conversationId: chat, at: ctx.now };
    const text = a.expected_effect || a.data_summary || APPROVAL_FALLBACK;
    out.shows.push({ title: APPROVAL_TITLE, body: text.slice(0, 180) });
  }
  return out;
}

export type ReturnAction =
  | { kind: 'pack'; target: PackTarget; notificationId?: string }
  | { kind: 'chat'; conversationId: string; notificationId?: string };

/** What to open on coming back to the window: only a target younger than ten minutes. */
export function returnAction(target: ReturnTarget | null, now: number, openId: string | null): ReturnAction | null {
  if (!target || now - target.at >= RETURN_WITHIN_MS) return null;
  if (target.pack) return { kind: 'pack', target: target.pack, notificationId: target.notificationId };
  if (target.conversationId && target.conversationId !== openId)
    return { kind: 'chat', conversationId: target.conversationId, notificationId: target.notificationId };
  return null;
}
