// Agent work's whole part of the main screen, from one context the app hands in: the open chat's
// activity, browsers, coding view, second opinions, research progress, reviews, schedules and task
// details, wired to each other here so the screen takes them as one record.

import { type ReactNode, useCallback, useEffect, useMemo, useRef } from 'react';
import type { CardCallbacks } from '../../core/contribution';
import { useBrowserHost } from '../browser/browserHost';
import { useCodingSlot } from '../coding/codingSlot';
import type { RenderAnswer } from '../opinions/OpinionCards';
import { useOpinionsHost } from '../opinions/opinionsHost';
import { researchSlots } from '../research/researchSlots';
import { useReviewsHost } from '../reviews/reviewsHost';
import type { ScheduleEditAsk } from '../schedules/schedulesHost';
import { useSchedulesHost } from '../schedules/schedulesHost';
import { useAgentWork, useTaskDetails } from './agentWork';
import type { ChatRow, OpenChat, TaskRow } from './types';

/** What the main screen lends agent work. */
export interface AgentScreenContext {
  conversation: OpenChat | null;
  /** The assistant's mode from the AI status: the cloud feed runs only in the cloud. */
  aiMode: unknown;
  messages: readonly ChatRow[];
  replying: boolean;
  tasks: readonly TaskRow[];
  schedules: unknown[];
  setSchedules: (list: unknown[]) => void;
  openChat: (conversationId: string) => void;
  /** Loads everything again. */
  reload: () => Promise<unknown>;
  reloadMessages: (conversationId: string) => unknown;
  openWorkspace: () => void;
  notice: (line: string) => void;
  /** Draws an answer's text (the chat's markdown). */
  renderAnswer: RenderAnswer;
  /** Sets the model picker to a provider in automatic mode, so the next message goes there. */
  chooseProvider: (provider: string) => void;
  /** Softens provider names in what task details say. */
  soften: (text: string) => string;
}

export interface AgentScreen {
  /** The row slots under each message: activity, second opinions, research progress, review chip. */
  rowSlots: {
    activity: (m: ChatRow) => ReactNode;
    opinions: (m: ChatRow) => ReactNode;
    askOpinion: (m: ChatRow) => void;
    research: (m: ChatRow) => ReactNode;
    review: (m: ChatRow) => ReactNode;
  };
  /** What message cards may ask of agent work. */
  cardCallbacks: Pick<CardCallbacks, 'onChanged' | 'onEditSchedule' | 'onOpenScheduled' | 'onShowCoding'>;
  /** The working strip above the composer. */
  dock: ReactNode;
  /** Progress lines of the chat's running file tasks, at the end of the message list. */
  progressLines: ReactNode;
  /** The workspace panel's agent slots. */
  workspace: { cloud: ReactNode; taskDetail: ReactNode; reviewing: ReactNode; coding: ReactNode; browser: ReactNode };
  /** Something of agent work is shown in the panel, which then widens as for anything busy. */
  shownInPanel: boolean;
  /** Shows the open chat's local browser card (the chat stream's `browser` event, the row's chip). */
  showLocalBrowser: () => void;
  /** Opens a task's details in the workspace. */
  openTask: (taskId: string) => void;
  /** The task whose details the workspace shows, and what closes them. */
  shownTask: string | null;
  closeTask: () => void;
  /** The sidebar's Scheduled list and the count of asks to show it. */
  scheduleList: ReactNode;
  scheduledAsk: number;
  dialogs: ReactNode;
  escape: { open: boolean; close: () => void };
}

export function useAgentScreen(ctx: AgentScreenContext): AgentScreen {
  const { conversation, messages, replying, tasks, openWorkspace, reload, reloadMessages } = ctx;
  const openId = conversation?.id ?? null;
  const agent = useAgentWork({ conversation, aiMode: ctx.aiMode, messages, replying, tasks });
  const browser = useBrowserHost({ conversation, openWorkspace });
  const opinions = useOpinionsHost({ conversationId: openId, privateChat: conversation?.is_private === true, notice: ctx.notice, renderAnswer: ctx.renderAnswer, choose: ctx.chooseProvider });
  const reloadOpen = useCallback(() => {
    if (openId) void reloadMessages(openId);
  }, [openId, reloadMessages]);
  const closeTaskDetails = useRef(() => {});
  const reviews = useReviewsHost({ messages, reloadMessages: reloadOpen, taskReviewStarted: () => closeTaskDetails.current() });
  const schedules = useSchedulesHost({ schedules: ctx.schedules, setSchedules: ctx.setSchedules, openChat: ctx.openChat });
  const coding = useCodingSlot(openId, tasks, reload, openWorkspace);
  const { paneOpen } = agent;
  useEffect(() => {
    if (paneOpen) openWorkspace();
  }, [paneOpen, openWorkspace]);
  const taskDetails = useTaskDetails({
    openChat: ctx.openChat,
    deleted: () => void reload(),
    reviewTask: reviews.reviewTask,
    review: reviews.taskReview,
    soften: ctx.soften,
  });
  closeTaskDetails.current = taskDetails.close;

  const reviewSlot = reviews.review;
  const rowSlots = useMemo(
    () => ({ activity: agent.forMessage, ...opinions, ...researchSlots, review: reviewSlot }),
    [agent.forMessage, opinions, reviewSlot],
  );
  const { changed, edit, openScheduled } = schedules;
  const showCoding = coding.show;
  const cardCallbacks = useMemo<AgentScreen['cardCallbacks']>(
    () => ({
      onChanged: changed,
      onEditSchedule: (card) => {
        const ask = card as unknown as ScheduleEditAsk;
        if (ask.type === 'schedule_edit') edit(ask.schedule, ask.activate);
      },
      onOpenScheduled: openScheduled,
      onShowCoding: showCoding,
    }),
    [changed, edit, openScheduled, showCoding],
  );
  return {
    rowSlots,
    cardCallbacks,
    dock: agent.dock,
    progressLines: agent.progressLines,
    workspace: { cloud: agent.pane, taskDetail: taskDetails.node, reviewing: reviews.reviewing, coding: coding.node, browser: browser.node },
    shownInPanel: !!taskDetails.node || paneOpen || coding.node !== null || browser.node !== null,
    showLocalBrowser: browser.showLocal,
    openTask: taskDetails.open,
    shownTask: taskDetails.taskId,
    closeTask: taskDetails.close,
    scheduleList: schedules.list,
    scheduledAsk: schedules.scheduledAsk,
    dialogs: (
      <>
        {schedules.editor}
        {reviews.dialog}
      </>
    ),
    escape: reviews.escape,
  };
}
