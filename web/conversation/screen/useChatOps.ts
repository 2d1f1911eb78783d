// Operations on chats that the screen's parts call: mode, rename, archive, delete, move, stopping an
// agent run and summarising the chat. Each failure goes to the error banner in a short sentence.

import { useMemo } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { track } from '../../core/usage';
import type { ChatMode } from '../composer';
import { type Conversation, list } from '../types';
import type { MainDataApi } from './useMainData';

export const AGENT_IN_PRIVATE = "Agent Mode isn't available in a private chat.";
export const STOP_FAILED = 'Could not stop the agent run';

/** The compaction notice: a summary when the count of compactions grew, else why nothing happened. */
export function compactNotice(before: unknown, after: { compactions?: unknown; percent?: unknown } | null): string {
  const grew = typeof after?.compactions === 'number' && after.compactions > (typeof before === 'number' ? before : 0);
  return grew
    ? `Summarized the earlier messages — this chat now uses ${String(after?.percent ?? '')}% of its memory.`
    : 'Nothing to summarize yet: the chat is still short, so Korvi keeps every message word for word.';
}

export const STILL_STOPPING =
  'Deleting… Korvi is still stopping work that was running here (a film, a browser task, a build or a task); the rest is already removed.';
export const STILL_STOPPING_MS = 9000;

const CHAT_ID = /^[A-Za-z0-9_-]{1,64}$/;

/** Whether Korvi's cloud is still working in any of these chats (up to 20 are asked); false on any doubt. */
export async function cloudWorkIn(ids: readonly string[]): Promise<boolean> {
  const asked = [...new Set(ids)].filter((id) => CHAT_ID.test(id)).slice(0, 20);
  const replies = await Promise.all(
    asked.map((id) =>
      api.cloudActivity<{ status?: unknown; data?: { working?: { kind?: unknown } | null } | null }>(`conversations/${encodeURIComponent(id)}/working`).catch(() => null),
    ),
  );
  return replies.some((r) => r?.status === 200 && typeof r.data?.working?.kind === 'string');
}

export function useChatOps(main: MainDataApi) {
  const { dataRef, update, fullLoad, showNotice, closeChat, openConversation } = main;
  return useMemo(() => {
    const fail = (fallback: string) => (err: unknown) => update({ error: errorText(err, fallback) });
    /** The returned record replaces the chat wherever it is shown. */
    const replace = (c: Conversation) => {
      const d = dataRef.current;
      const swap = (l: Conversation[]) => l.map((x) => (x.id === c.id ? { ...x, ...c } : x));
      update({
        conversation: d.conversation?.id === c.id ? { ...d.conversation, ...c } : d.conversation,
        conversations: swap(d.conversations),
        everyday: swap(d.everyday),
      });
    };

    return {
      async setMode(mode: ChatMode) {
        const conv = dataRef.current.conversation;
        if (!conv) return;
        if (mode === 'agent' && conv.is_private) return update({ error: AGENT_IN_PRIVATE });
        track('menu.mode', { mode });
        await api.setConversationMode<Conversation>(conv.id, mode).then(replace, fail('Could not switch modes'));
      },

      async rename(id: string, title: string) {
        await api.renameConversation<Conversation>(id, title).then(replace, fail('Could not rename that chat'));
      },

      /** Resolves whether the change went through (the sidebar offers Undo only then). */
      async archive(ids: string[], archived: boolean): Promise<boolean> {
        const fallback = archived ? 'Could not archive those chats' : 'Could not unarchive those chats';
        try {
          if (ids.length === 1) await api.archiveConversation(ids[0], archived);
          else await api.bulkArchiveConversations(ids, archived);
        } catch (err) {
          fail(fallback)(err);
          return false;
        }
        if (archived && ids.includes(dataRef.current.conversation?.id ?? '')) closeChat();
        update({ archived: await api.archivedConversations().then(list<Conversation>, () => dataRef.current.archived) });
        await fullLoad();
        return true;
      },

      async remove(ids: string[]) {
        const stopping = dataRef.current.aiMode === 'cloud' ? cloudWorkIn(ids) : Promise.resolve(false);
        try {
          if (ids.length === 1) await api.deleteConversation(ids[0]);
          else await api.bulkDeleteConversations(ids);
        } catch (err) {
          return fail('Could not delete those chats')(err);
        }
        const d = dataRef.current;
        const keep = (l: Conversation[]) => l.filter((c) => !ids.includes(c.id));
        update({ conversations: keep(d.conversations), everyday: keep(d.everyday), archived: keep(d.archived) });
        if (ids.includes(d.conversation?.id ?? '')) closeChat();
        if (await stopping) showNotice(STILL_STOPPING, STILL_STOPPING_MS);
        await fullLoad();
      },

      async move(id: string, projectId: string | null) {
        let moved: Conversation;
        try {
          moved = await api.moveConversation<Conversation>(id, projectId);
        } catch (err) {
          return fail("Couldn't move that chat.")(err);
        }
        if (dataRef.current.conversation?.id === id) await openConversation(moved);
        else await fullLoad();
      },

      async stopAgentRun(taskId: string) {
        const stopped = await api.stopAgentRun(taskId).then(
          () => true,
          () => false,
        );
        await fullLoad();
        // Said after the load, which would otherwise clear it: the run may still be going.
        if (!stopped) update({ error: STOP_FAILED });
      },

      async compact() {
        const conv = dataRef.current.conversation;
        if (!conv) return;
        const before = (dataRef.current.contextInfo as { compactions?: unknown } | null)?.compactions;
        try {
          const info = await api.compactConversation<{ compactions?: unknown; percent?: unknown }>(conv.id);
          update({ contextInfo: info });
          showNotice(compactNotice(before, info));
        } catch {
          update({ error: "Couldn't summarize this chat right now." });
        }
      },
    };
  }, [dataRef, update, fullLoad, showNotice, closeChat, openConversation]);
}
