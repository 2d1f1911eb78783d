// Pieces of the main screen that stand on their own: the slots the app fills, the requests other
// parts of the page send it, signing out, what message cards can ask of it, the bell's feed and the
// banners above the chat.

import { type ReactNode, useEffect, useMemo } from 'react';
import { api } from '../core/apiTable';
import type { ConfirmFn } from '../core/confirm';
import { track } from '../core/usage';
import { Markdown, type MessageCardCallbacks } from '../conversation/messages';
import type { PlaceItem } from '../conversation/chrome/menus';
import type { BellFeed } from '../conversation/notifications/NotificationsBell';
import type { WaitingApproval } from '../conversation/notifications/panel';
import type { NotificationRecord } from '../conversation/notices/notify';
import type { useNotices } from '../conversation/notices/useNotices';
import { signOutConfirm } from '../conversation/chrome/signOut';
import { isTaskRunning } from '../conversation/taskTexts';
import { type DraftStore, WithDraft } from '../conversation/composer';
import { ComputerControlBanner, MoveBanner, controllingTask } from '../conversation/frame/Banners';
import { OldAppCard } from '../conversation/firstRun/FirstRunPrompts';
import { type UpdateBannerSlot, updateWork, useUpdateResume } from '../conversation/notices/updateHost';
import type { MainDataApi } from '../conversation/screen/useMainData';
import type { TalkEngine } from '../talk/engine';
import type { useSend } from '../conversation/screen/useSend';
import type { AgentScreen, AgentScreenContext } from '../agent';
import { ConnectionBanner } from './ConnectionBanner';

/** Places in the main screen that other features fill, handed in by the app. */
export interface MainSlots {
  /** The cloud working dock above the composer. */
  cloudDock?: ReactNode;
  /** The enabled packs' sidebar entries. */
  packEntries?: (collapsed: boolean) => ReactNode;
  /** A pack's small picture for a bell entry about one of its setups. */
  bellThumb?: (n: NotificationRecord) => ReactNode;
  /** Calls back on every event of an enabled pack's stream; gives the function that stops it. */
  packEvents?: (onEvent: () => void) => () => void;
}

/** Screens the menus reach that this version does not have yet. */
export const PLACE_SCREENS: Record<Exclude<PlaceItem, 'files'>, string> = {
  page: 'Project page',
  skills: 'Skills in this place',
  memory: 'What Korvi remembers',
  google: 'Google account',
  sites: 'Websites, stores & home',
};

const SIGN_OUT_WAIT_MS = 4000;

function detailOf(e: Event): unknown {
  return (e as CustomEvent).detail;
}

/** Texts and requests other parts of the page send this screen as window events. */
export function usePageRequests({ send, researchChoice, readAll, stop }: ReturnType<typeof useSend>): void {
  useEffect(() => {
    const onSend = (e: Event) => {
      const text = detailOf(e);
      if (typeof text === 'string' && text.trim()) void send(text, { page: true });
    };
    const onResearch = (e: Event) => researchChoice((detailOf(e) as { choice?: unknown } | null)?.choice);
    const onReadAll = (e: Event) => {
      const d = detailOf(e) as { question?: unknown; ids?: unknown } | null;
      readAll(d?.question, d?.ids);
    };
    const onCopied = (e: Event) => track('reply.copied', { what: detailOf(e) === 'code' ? 'code' : 'text' });
    const handlers: [string, (e: Event) => void][] = [
      ['korvi-send', onSend],
      ['korvi:research-choice', onResearch],
      ['korvi:research-stop', stop],
      ['korvi:read-all', onReadAll],
      ['korvi:copied', onCopied],
    ];
    for (const [name, fn] of handlers) window.addEventListener(name, fn);
    return () => {
      for (const [name, fn] of handlers) window.removeEventListener(name, fn);
    };
  }, [send, researchChoice, readAll, stop]);
}

/** Signing out: work in progress is named before it is cut off; with nothing running, it is one click. */
export function useSignOut(main: MainDataApi, confirm: ConfirmFn, onLogout: () => void): () => Promise<void> {
  const signOut = async () => {
    await Promise.race([api.accountSignOut().catch(() => {}), new Promise((r) => setTimeout(r, SIGN_OUT_WAIT_MS))]);
    await api.logout().catch(() => {});
    onLogout();
  };
  const requestSignOut = async () => {
    const running = main.dataRef.current.dashboard.tasks.find((t) => isTaskRunning(t.status) && !t.parent_task_id);
    const question = signOutConfirm({ replying: main.rowsRef.current.reply !== null, runningTask: running ? String(running.title ?? '') : null });
    if (question && !(await confirm(question))) return;
    await signOut();
  };
  return requestSignOut;
}

/** What a message card can ask of the screen: open a chat or a schedule, fill the composer, reload. */
export function useCardCallbacks(o: {
  main: MainDataApi;
  /** What agent work answers: schedules and coding sessions. */
  agent: AgentScreen['cardCallbacks'];
  setDraft: (text: string) => void;
  focusComposer: () => void;
}): MessageCardCallbacks {
  const { main, setDraft, focusComposer } = o;
  const { update, reloadMessages, openConversationById } = main;
  const agent = o.agent;
  return useMemo<MessageCardCallbacks>(
    () => ({
      ...agent,
      onKeepWorking: (name) => {
        setDraft(`Keep working on ${name}: `);
        focusComposer();
      },
      onEditImage: (fileId) => {
        update({ attachmentIds: [fileId] });
        setDraft('Edit this image: ');
        focusComposer();
      },
      onMakeAnotherVideo: (card) => {
        const title = String(card.title ?? '').replace(/["“”]/g, '').slice(0, 80);
        setDraft(`Make another video like “${title}”: `);
        focusComposer();
      },
      onOpenChat: (id) => void openConversationById(id),
      onReloadMessages: () => {
        const open = main.dataRef.current.conversation;
        if (open) reloadMessages(open.id);
      },
    }),
    [focusComposer, main.dataRef, openConversationById, reloadMessages, setDraft, update, agent],
  );
}

const hasText = (text: string) => text.length > 0;

/** The banners above the chat: the update's, moving the app, old copies, computer control, the connection. */
export function ScreenBanners(o: {
  main: MainDataApi;
  talk: { engine: TalkEngine; view: TalkEngine['view'] };
  draftStore: DraftStore;
  updateBanner?: UpdateBannerSlot;
  starting: boolean;
  retry: () => void;
}) {
  const { main, talk, draftStore, updateBanner, starting } = o;
  const { data, rows, fullLoad } = main;
  const replying = rows.reply !== null;
  const openId = data.conversation?.id ?? null;
  const onResume = useUpdateResume({
    loaded: data.loadedOnce,
    conversations: data.conversations,
    openId,
    setDraft: draftStore.set,
    open: main.openConversation,
  });
  return (
    <>
      {updateBanner && (
        <WithDraft store={draftStore} select={hasText}>
          {(typing) =>
            updateBanner({
              work: updateWork({ replying, tasks: data.dashboard.tasks, talk: talk.view, typing }),
              conversationId: openId,
              draft: () => draftStore.text,
              onResume,
            })
          }
        </WithDraft>
      )}
      <MoveBanner />
      <OldAppCard userKnown={data.user !== null} oldAppCopies={api.oldAppCopies} trashOldApp={api.trashOldApp} />
      <ComputerControlBanner
        task={controllingTask(data.dashboard.tasks, data.dashboard.pending_approvals)}
        onStop={async (task) => {
          talk.engine.talkOff();
          await api.stopAgentRun(task.id);
          void fullLoad();
        }}
      />
      <ConnectionBanner starting={starting} online={data.online} retry={o.retry} />
    </>
  );
}

/** Second opinions' answers are drawn as the chat's markdown. */
export const renderAnswer: AgentScreenContext['renderAnswer'] = (text, sources) => <Markdown text={text} sources={sources} />;

/** The bell's panel: its entries, the approvals waiting and the memory and skill counts, and where each leads. */
export function bellFeedOf(o: {
  main: MainDataApi;
  notices: ReturnType<typeof useNotices>;
  memorySkills: { openMemory: () => void; openSkills: () => void };
  thumb: BellFeed['thumb'];
}): BellFeed {
  const { main, notices, memorySkills } = o;
  const dashboard = main.data.dashboard;
  const openApproval = (a: WaitingApproval) => {
    const chat = a.conversation_id ?? dashboard.tasks.find((t) => t.id === a.task_id)?.conversation_id;
    if (chat && chat !== main.dataRef.current.conversation?.id) void main.openConversationById(chat);
  };
  return {
    notifications: notices.notifications,
    approvals: (dashboard.pending_approvals as WaitingApproval[]).filter((a) => a && a.action_type !== 'user_interrupt'),
    memoryCount: dashboard.memory_candidates.length,
    skillCount: dashboard.skill_candidates.length,
    markShown: notices.markRead,
    readAll: notices.readAll,
    clear: notices.clear,
    open: (n) => void notices.open(n),
    openApproval,
    openMemory: memorySkills.openMemory,
    openSkills: memorySkills.openSkills,
    thumb: o.thumb,
  };
}
