// What the update banner is told about the main screen: whether a restart would cut anything off,
// and what to put back after the restart.

import { type ReactNode, useCallback, useEffect, useRef } from 'react';
import { isRunningStatus } from '../screen/mainData';
import type { Conversation } from '../types';

export interface UpdateWork {
  replying: boolean;
  taskRunning: boolean;
  talkActive: boolean;
  typing: boolean;
}

export interface UpdateResume {
  conversationId: string | null;
  draft: string;
}

export interface UpdateBannerInputs {
  work: UpdateWork;
  conversationId: string | null;
  /** The composer's text when asked: typing draws the banner only when the box turns empty or not. */
  draft: () => string;
  onResume: (record: UpdateResume) => void;
}

/** The app hands the main screen its update banner, so this feature needs none of the update code. */
export type UpdateBannerSlot = (inputs: UpdateBannerInputs) => ReactNode;

export function updateWork(s: {
  replying: boolean;
  tasks: readonly { status?: unknown }[];
  talk: { talk: boolean; speaking: boolean; listening: boolean };
  typing: boolean;
}): UpdateWork {
  return {
    replying: s.replying,
    taskRunning: s.tasks.some((t) => isRunningStatus(t.status)),
    talkActive: s.talk.talk || s.talk.speaking || s.talk.listening,
    typing: s.typing,
  };
}

/**
 * The resume record: the draft goes back at once; the chat is reopened once the first full load
 * has shown it is still in the active project's list.
 */
export function useUpdateResume(s: {
  loaded: boolean;
  conversations: readonly Conversation[];
  openId: string | null;
  setDraft: (text: string) => void;
  open: (c: Conversation) => void;
}): (record: UpdateResume) => void {
  const pending = useRef<string | null>(null);
  const { setDraft, open, loaded, conversations, openId } = s;
  const onResume = useCallback(
    (record: UpdateResume) => {
      if (record.draft) setDraft(record.draft);
      pending.current = record.conversationId;
    },
    [setDraft],
  );
  useEffect(() => {
    const id = pending.current;
    if (!id || !loaded) return;
    pending.current = null;
    const chat = conversations.find((c) => c.id === id);
    if (chat && chat.id !== openId) open(chat);
  }, [loaded, conversations, openId, open]);
  return onResume;
}
