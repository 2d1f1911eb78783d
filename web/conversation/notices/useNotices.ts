// What reaches the user while they look elsewhere: the notification poll, the approval watch, the
// return to the right chat when the window gets focus again, and the day-brief and mail announcements.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { notify, openLink } from '../../core/bridge';
import { outsideLink } from '../notifications/panel';
import { readStorage } from '../../core/stores';
import { announceMode } from '../../core/voice';
import { isRunningStatus } from '../screen/mainData';
import { type Conversation, list } from '../types';
import type { MainDataApi } from '../screen/useMainData';
import {
  type Approval,
  type ApprovalBook,
  type DesktopNote,
  type NoticeBook,
  type NotificationRecord,
  NOTIFICATIONS_KEY,
  type PackTarget,
  type ReturnTarget,
  notificationsOn,
  packTarget,
  planNotifications,
  returnAction,
  watchApprovals,
} from './notify';

const BUSY_POLL_MS = 4000;
const IDLE_POLL_MS = 15_000;
const ANNOUNCE_POLL_MS = 3000;
const MAIL_ANSWER_AFTER_MS = 25_000;

export interface NoticeVoice {
  talkOn: boolean;
  voiceReplies: boolean;
  speaking: boolean;
  /** Queues a short spoken line when the page can play audio and spoken replies are on. */
  speak?(text: string): void;
}

/** The composer's text and its changes (a `DraftStore`). */
export interface DraftSource {
  readonly text: string;
  subscribe(listener: () => void): () => void;
}

export interface NoticeOptions {
  replying: boolean;
  draft: DraftSource;
  voice?: NoticeVoice;
  openPack?(target: PackTarget): void;
  /** Shows the home-alert dialog with the notification's data. */
  openHomeAlert?(data: Record<string, unknown>): void;
}

export const CHAT_GONE = "That chat isn't available any more.";

const focused = () => typeof document.hasFocus === 'function' && document.hasFocus();

export function useNotices(main: MainDataApi, options: NoticeOptions) {
  const { data, dataRef, update, openConversation, openConversationById, reloadMessages } = main;
  const [notifications, setNotifications] = useState<NotificationRecord[]>([]);
  const [startedAt] = useState(() => Date.now());
  const book = useRef<NoticeBook>({ seen: new Set(), announced: new Set(), startedAt });
  const approvals = useRef<ApprovalBook>({ known: null, announced: book.current.announced });
  const returnTarget = useRef<ReturnTarget | null>(null);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const context = useCallback(
    () => ({
      on: notificationsOn(readStorage(NOTIFICATIONS_KEY)),
      focused: focused(),
      openId: dataRef.current.conversation?.id ?? null,
      settings: dataRef.current.personalization,
      now: Date.now(),
    }),
    [dataRef],
  );
  const show = (notes: DesktopNote[]) => notes.forEach((n) => void notify(n.title, n.body, n.action));

  const poll = useCallback(async () => {
    let fetched: NotificationRecord[];
    try {
      fetched = list<NotificationRecord>(await api.notifications());
    } catch {
      return;
    }
    setNotifications(fetched);
    const plan = planNotifications(fetched, book.current, context());
    if (plan.returnTarget) returnTarget.current = plan.returnTarget;
    show(plan.shows);
    if (plan.schedulesChanged) {
      api.schedules().then((s) => update({ schedules: list(s) }), () => {});
      window.dispatchEvent(new Event('korvi:schedules-changed'));
    }
  }, [context, update]);

  // Once on becoming online, then quicker while work is running.
  const busy = data.dashboard.tasks.some((t) => isRunningStatus(t.status) && t.status !== 'awaiting_approval');
  useEffect(() => {
    if (!data.online) return;
    void poll();
  }, [data.online]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!data.online) return;
    const t = setInterval(() => void poll(), busy ? BUSY_POLL_MS : IDLE_POLL_MS);
    return () => clearInterval(t);
  }, [data.online, busy, poll]);

  // The approval watch starts afresh each time the screen comes online.
  useEffect(() => {
    if (!data.online) approvals.current.known = null;
  }, [data.online]);
  const pending = data.dashboard.pending_approvals as Approval[];
  useEffect(() => {
    if (!data.online || !data.loadedOnce) return;
    const tasks = dataRef.current.dashboard.tasks;
    const conversationOfTask = (id: string | undefined) => tasks.find((t) => t.id === id)?.conversation_id ?? null;
    const out = watchApprovals(pending, approvals.current, { ...context(), conversationOfTask });
    if (out.returnTarget) returnTarget.current = out.returnTarget;
    show(out.shows);
  }, [pending, data.online, data.loadedOnce]); // eslint-disable-line react-hooks/exhaustive-deps

  // Coming back to the window opens what the last notification was about, if it is recent.
  useEffect(() => {
    const onFocus = () => {
      const action = returnAction(returnTarget.current, Date.now(), dataRef.current.conversation?.id ?? null);
      returnTarget.current = null;
      if (!action) return;
      if (action.notificationId) api.readNotifications([action.notificationId]).catch(() => {});
      if (action.kind === 'pack') optionsRef.current.openPack?.(action.target);
      else void openConversationById(action.conversationId);
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [dataRef, openConversationById]);

  // The last time the user did something: typing, a reply starting or ending, speech.
  const lastActivity = useRef(Date.now());
  const lastSend = useRef(0);
  const speaking = options.voice?.speaking ?? false;
  useEffect(() => {
    lastActivity.current = Date.now();
  }, [options.replying, speaking]);
  // Typing counts too; it is followed here without drawing the screen at every key.
  const { draft } = options;
  useEffect(
    () =>
      draft.subscribe(() => {
        lastActivity.current = Date.now();
      }),
    [draft],
  );
  useEffect(() => {
    if (options.replying) lastSend.current = Date.now();
  }, [options.replying]);

  const handled = useRef(new Set<string>());
  const announce = useCallback(async () => {
    const o = optionsRef.current;
    const open = dataRef.current.conversation;
    const inputs = (quiet: boolean, ageS: number) => ({
      talkOn: o.voice?.talkOn ?? false,
      voiceReplies: o.voice?.voiceReplies ?? false,
      replying: o.replying,
      speaking: o.voice?.speaking ?? false,
      typing: o.draft.text.trim() !== '',
      quietForMs: Date.now() - lastActivity.current,
      privateChat: open?.is_private === true,
      quiet,
      ageS,
    });
    const say = (reply: unknown) => {
      const text = (reply as { speak?: unknown } | null)?.speak;
      if (typeof text === 'string' && text) o.voice?.speak?.(text);
    };
    try {
      const briefReply = await api.lifeBriefPending<{ brief?: { id?: unknown } | null }>().catch(() => null);
      const brief = briefReply?.brief;
      const briefKey = brief?.id !== undefined && brief?.id !== null ? `brief-${String(brief.id)}` : null;
      if (briefKey && !handled.current.has(briefKey)) {
        const mode = announceMode(inputs(false, 0));
        if (mode === 'bell') handled.current.add(briefKey);
        else if (mode === 'speak' && open) {
          handled.current.add(briefKey);
          const reply = await api.lifeBriefAsk(open.id);
          reloadMessages(open.id);
          say(reply);
        }
      }
      const mailReply = await api.mailPending<{ announcement?: { id?: unknown; quiet?: unknown; age_s?: unknown } | null }>();
      const a = mailReply?.announcement;
      const id = a?.id !== undefined && a?.id !== null ? String(a.id) : null;
      if (!id || handled.current.has(id)) return;
      const mode = announceMode(inputs(a?.quiet === true, typeof a?.age_s === 'number' ? a.age_s : 0));
      if (mode === 'bell') return void handled.current.add(id);
      if (mode === 'wait' || !open) return;
      handled.current.add(id);
      const asked = Date.now();
      const reply = await api.mailAsk(id, open.id);
      reloadMessages(open.id);
      say(reply);
      setTimeout(() => {
        if (lastSend.current < asked) api.mailAnswer(id, open.id, 'later', 'timeout').catch(() => {});
      }, MAIL_ANSWER_AFTER_MS);
    } catch {
      // the next round tries again
    }
  }, [dataRef, reloadMessages]);
  useEffect(() => {
    if (!data.online) return;
    const t = setInterval(() => void announce(), ANNOUNCE_POLL_MS);
    return () => clearInterval(t);
  }, [data.online, announce]);

  /** Marks everything read locally and on the backend. */
  const readAll = useCallback(() => {
    setNotifications((l) => l.map((n) => ({ ...n, read: true })));
    api.readNotifications().catch(() => {});
  }, []);
  /** Marks the given entries read locally and on the backend; the others keep their state. */
  const markRead = useCallback((ids: string[]) => {
    if (!ids.length) return;
    setNotifications((l) => l.map((n) => (ids.includes(n.id) ? { ...n, read: true } : n)));
    api.readNotifications(ids).catch(() => {});
  }, []);
  const clear = useCallback((ids?: string[]) => {
    setNotifications((l) => (ids ? l.filter((n) => !ids.includes(n.id)) : []));
    api.clearNotifications(ids ?? null).catch(() => {});
  }, []);

  /** Opens a notification picked in the panel: read, then its pack screen, alert, announcement or chat. */
  const open = useCallback(
    async (n: NotificationRecord) => {
      const o = optionsRef.current;
      api.readNotifications([n.id]).then(
        () => setNotifications((l) => l.map((x) => (x.id === n.id ? { ...x, read: true } : x))),
        () => {},
      );
      const chat = dataRef.current.conversation;
      const target = packTarget(n.data);
      if (target) return o.openPack?.(target);
      if (n.kind === 'home_alert') return o.openHomeAlert?.(n.data ?? {});
      if (n.kind === 'day_brief') {
        if (chat && !chat.is_private) await api.lifeBriefAsk(chat.id).then(() => reloadMessages(chat.id), () => {});
        return;
      }
      const mail = n.data?.mail;
      if (n.kind === 'mail' && mail) {
        // The announcement is named by its id, or carried whole with one.
        const id = typeof mail === 'object' ? (mail as { id?: unknown }).id : mail;
        if (!chat || chat.is_private || (typeof id !== 'string' && typeof id !== 'number')) return;
        handled.current.add(String(id));
        try {
          const reply = await api.mailAsk<{ conversation_id?: unknown }>(String(id), chat.id);
          const other = typeof reply?.conversation_id === 'string' && reply.conversation_id !== chat.id ? reply.conversation_id : null;
          if (other) await openConversationById(other);
          else reloadMessages(chat.id);
        } catch {
          // the bell keeps the entry; nothing else to do
        }
        return;
      }
      const link = outsideLink(n);
      if (link) return void openLink(link);
      if (!n.conversation_id) return;
      try {
        await openConversation(await api.getConversation<Conversation>(n.conversation_id));
      } catch {
        update({ error: CHAT_GONE });
      }
    },
    [dataRef, openConversation, openConversationById, reloadMessages, update],
  );

  const unread = notifications.filter((n) => !n.read).length;
  return { notifications, unread, readAll, markRead, clear, open, poll };
}
