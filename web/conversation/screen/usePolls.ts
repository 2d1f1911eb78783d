// Keeping the main screen fresh: the health poll that decides online and offline, the regular full
// load, and the narrower polls that run only while their subject is unsettled. All stop on unmount.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { setKeepInMenuBar } from '../../core/bridge';
import { openTaskEventSource } from '../../core/streams';
import { trackLaunch } from '../../core/usage';
import { isRunningStatus } from './mainData';
import { type ChatFile, list } from '../types';
import type { MainDataApi } from './useMainData';
import { decideFlatFills } from './flatFills';
import { applyMotion, applyTextSize, type TextSize } from '../../core/theme/switches';

const STARTING_MS = 30_000;
const BUSY_KINDS = new Set(['analyst_scan', 'coding_session', 'image', 'document', 'code_execution']);
const SELF_TEST_WAIT_MS = 15 * 60_000;
const PRESENCE_GAP_MS = 5 * 60_000;

interface CardsOf {
  cards?: readonly { type?: unknown; status?: unknown; task_id?: unknown }[] | null;
}

/** A scan estimate was started, and its task is one the dashboard doesn't know yet. */
export function estimateStartedWithoutTask(messages: readonly CardsOf[], taskIds: ReadonlySet<string>): boolean {
  return messages.some((m) =>
    (m.cards ?? []).some(
      (c) => c?.type === 'scan_estimate' && c.status === 'started' && typeof c.task_id === 'string' && !taskIds.has(c.task_id),
    ),
  );
}

/** The newest started self-test has no summary after it yet. */
export function selfTestRunning(messages: readonly CardsOf[]): boolean {
  const has = (m: CardsOf, test: (c: { type?: unknown; status?: unknown }) => boolean) => (m.cards ?? []).some((c) => c && test(c));
  let started = -1;
  messages.forEach((m, i) => {
    if (has(m, (c) => c.type === 'selftest_estimate' && c.status === 'started')) started = i;
  });
  return started >= 0 && !messages.slice(started + 1).some((m) => has(m, (c) => c.type === 'selftest'));
}

/** Runs `fn` every `ms` while `ms` is a number; the newest `fn` is used at each tick. */
export function useInterval(fn: () => void, ms: number | null): void {
  const saved = useRef(fn);
  saved.current = fn;
  useEffect(() => {
    if (ms === null) return;
    const t = setInterval(() => saved.current(), ms);
    return () => clearInterval(t);
  }, [ms]);
}

export function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const on = () => setVisible(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', on);
    return () => document.removeEventListener('visibilitychange', on);
  }, []);
  return visible;
}

/** The health poll's pace: fast while starting, then by connection state; paused while hidden once loaded. */
export function healthDelay(s: { loadedOnce: boolean; sinceMountMs: number; online: boolean; visible: boolean }): number | null {
  if (!s.loadedOnce && s.sinceMountMs < STARTING_MS) return 250;
  if (s.loadedOnce && !s.visible) return null;
  return s.online ? 5000 : 2000;
}

/** The personalization switches that reach the whole page. */
export function applyPersonalization(p: Record<string, unknown>): void {
  const size = p.text_size;
  applyTextSize(size === 'small' || size === 'large' ? (size as TextSize) : 'normal');
  applyMotion(p.reduced_motion === 'on');
  decideFlatFills();
}

export function usePolls(main: MainDataApi, replying: boolean): { starting: boolean; reconnect: () => void } {
  const { data, dataRef, rows, update, fullLoad, reloadMessages } = main;
  const visible = usePageVisible();
  const [mountedAt] = useState(() => Date.now());
  const [startWindowOver, setStartWindowOver] = useState(false);
  const launched = useRef(false);

  useEffect(() => {
    const t = setTimeout(() => setStartWindowOver(true), STARTING_MS);
    return () => clearTimeout(t);
  }, []);

  // Health: its failure is what marks the screen offline.
  const checkHealth = () => {
    api.health<{ status?: unknown }>().then(
      (h) => update({ online: h?.status === 'ok' }),
      () => update({ online: false }),
    );
  };
  useEffect(checkHealth, []); // eslint-disable-line react-hooks/exhaustive-deps
  const sinceMountMs = startWindowOver ? STARTING_MS : Date.now() - mountedAt;
  useInterval(checkHealth, healthDelay({ loadedOnce: data.loadedOnce, sinceMountMs, online: data.online, visible }));

  // Becoming online: a full load, the projects, and the first-time reads.
  useEffect(() => {
    if (!data.online) return;
    void fullLoad();
    api.projects().then((p) => update({ projects: list(p) }), () => {});
    if (!launched.current) {
      launched.current = true;
      trackLaunch();
    }
    if (!dataRef.current.personalization) {
      api.personalization<Record<string, unknown>>().then(
        (p) => {
          const record = p && typeof p === 'object' ? p : {};
          update({ personalization: record });
          applyPersonalization(record);
        },
        () => {},
      );
    }
  }, [data.online]); // eslint-disable-line react-hooks/exhaustive-deps

  useInterval(() => void fullLoad(), data.online && visible ? 12_000 : null);
  useEffect(() => {
    if (visible && data.online) void fullLoad();
  }, [visible]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const on = () => void fullLoad();
    window.addEventListener('korvi:tasks-changed', on);
    return () => window.removeEventListener('korvi:tasks-changed', on);
  }, [fullLoad]);

  // The shell keeps the app in the menu bar as the backend's effective setting says.
  const scheduleCount = data.schedules.length;
  useEffect(() => {
    if (!data.online) return;
    api.appSettings<{ effective_keep_in_menu_bar?: unknown }>().then(
      (s) => {
        if (typeof s?.effective_keep_in_menu_bar === 'boolean') void setKeepInMenuBar(s.effective_keep_in_menu_bar);
      },
      () => {},
    );
  }, [data.online, scheduleCount]);

  // Attached files the backend is still reading.
  const openId = data.conversation?.id ?? null;
  const processing = data.files.some((f) => data.attachmentIds.includes(f.id) && (f.extraction_status ?? f.status) === 'processing');
  useInterval(() => {
    if (!openId) return;
    api.files(openId).then(
      (files) => {
        if (dataRef.current.conversation?.id === openId) update({ files: list<ChatFile>(files) });
      },
      () => {},
    );
  }, processing ? 1200 : null);

  // Running tasks: the first one's event source; each event checks health and reloads.
  const firstRunning = data.dashboard.tasks.find((t) => isRunningStatus(t.status))?.id ?? null;
  useEffect(() => {
    if (!firstRunning) return;
    return openTaskEventSource(firstRunning, () => {
      checkHealth();
      void fullLoad();
    });
  }, [firstRunning]); // eslint-disable-line react-hooks/exhaustive-deps

  // Busy work in this chat refreshes everything every 3 s and reloads the messages when it ends.
  const busy = data.dashboard.tasks.some(
    (t) => t.conversation_id === openId && BUSY_KINDS.has(String(t.kind)) && isRunningStatus(t.status),
  );
  useInterval(() => {
    if (visible) void fullLoad();
  }, busy ? 3000 : null);
  useSettledReload(busy, openId, reloadMessages);

  // A review being written under a reply.
  const reviewing = rows.messages.some((m) => m.review?.status === 'running');
  useInterval(() => openId && reloadMessages(openId), reviewing ? 1500 : null);
  useSettledReload(reviewing, openId, reloadMessages);

  // An estimate whose task the dashboard hasn't seen yet: load everything again at once.
  const taskIds = new Set(data.dashboard.tasks.map((t) => String(t.id)));
  const estimateWaiting = estimateStartedWithoutTask(rows.messages, taskIds);
  useEffect(() => {
    if (estimateWaiting) void fullLoad();
  }, [estimateWaiting]); // eslint-disable-line react-hooks/exhaustive-deps

  // A self-test puts its summary in the chat when done: the messages are read until then, for a while.
  const selfTest = selfTestRunning(rows.messages);
  const [selfTestSince, setSelfTestSince] = useState<number | null>(null);
  useEffect(() => setSelfTestSince(selfTest ? Date.now() : null), [selfTest, openId]);
  useInterval(
    () => {
      if (!openId || selfTestSince === null) return;
      if (Date.now() - selfTestSince > SELF_TEST_WAIT_MS) return setSelfTestSince(null);
      reloadMessages(openId);
    },
    selfTest && selfTestSince !== null ? 3000 : null,
  );

  // The context meter follows the open chat, its length and the end of each reply.
  const count = rows.messages.length;
  useEffect(() => {
    if (!openId || replying) return;
    api.conversationContext(openId).then(
      (info) => {
        if (dataRef.current.conversation?.id === openId) update({ contextInfo: info });
      },
      () => {},
    );
  }, [openId, count, replying]); // eslint-disable-line react-hooks/exhaustive-deps

  // Cloud mode keeps chats in step with the account.
  const syncing = data.online && data.aiMode === 'cloud';
  const sync = () => {
    if (document.visibilityState === 'hidden') return;
    api.syncNow<{ pulled?: unknown }>().then(
      (r) => {
        update({ syncStatus: r });
        if (r?.pulled === true) void fullLoad();
      },
      () => {},
    );
  };
  useEffect(() => {
    if (!syncing) return;
    sync();
    window.addEventListener('focus', sync);
    return () => window.removeEventListener('focus', sync);
  }, [syncing]); // eslint-disable-line react-hooks/exhaustive-deps
  useInterval(sync, syncing ? 6000 : null);
  useEffect(() => {
    if (syncing && visible) sync();
  }, [visible]); // eslint-disable-line react-hooks/exhaustive-deps

  // Presence for the voice: once when possible, then on window focus at most every 5 minutes.
  const presence = data.online && data.personalization !== null && data.personalization?.voice_enabled !== false;
  const presenceAt = useRef<number | null>(null);
  useEffect(() => {
    if (!presence) return;
    const here = () => {
      if (presenceAt.current !== null && Date.now() - presenceAt.current < PRESENCE_GAP_MS) return;
      presenceAt.current = Date.now();
      api.voiceHere().catch(() => {});
    };
    here();
    window.addEventListener('focus', here);
    return () => window.removeEventListener('focus', here);
  }, [presence]);

  // Retry: ask now rather than at the next tick, so a backend that is back shows at once.
  const reconnect = () => {
    checkHealth();
    void fullLoad();
  };
  return { starting: !data.loadedOnce && !startWindowOver, reconnect };
}

/** Reloads the messages once more when a poll's subject settles. */
function useSettledReload(active: boolean, conversationId: string | null, reload: (id: string) => void): void {
  const was = useRef(active);
  useEffect(() => {
    if (was.current && !active && conversationId) reload(conversationId);
    was.current = active;
  }, [active, conversationId, reload]);
}
