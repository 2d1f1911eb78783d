// The main screen's side of agent work: the agent cards in the card switch, the open chat's cloud
// activity under its messages, the working strip above the composer, the side pane, and a line per
// running file task that no progress card lists.

import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  AGENT_CARD_TYPES,
  AgentCard,
  CloudActivityForMessage,
  CloudActivityPane,
  CloudWorkingDock,
  PANE_CLOSED,
  type PaneState,
  TaskProgressLine,
  fileSetIds,
  markFileSetsShown,
  placeRunsByMessage,
  progressLineTasks,
  TaskDetailsCard,
  type TaskDetail,
  useCloudActivity,
  useNow,
} from '../agent';
import { errorText } from '../core/api';
import { api } from '../core/apiTable';
import { simplifyModelNames } from '../conversation/chrome/modelNames';
import { type MessageCardProps, registerCardRenderer } from '../conversation/messages';
import type { ChatMessage, Conversation, Task } from '../conversation/types';

function AgentCardInChat(props: MessageCardProps) {
  const { onMakeAnotherVideo, card } = props;
  return (
    <AgentCard
      card={card}
      messageId={props.messageId}
      index={props.index}
      onReloadMessages={props.onReloadMessages}
      onMakeAnother={onMakeAnotherVideo && (() => onMakeAnotherVideo(card))}
      onEditImage={props.onEditImage}
    />
  );
}

registerCardRenderer(AGENT_CARD_TYPES, AgentCardInChat);

export interface AgentWorkInput {
  conversation: Conversation | null;
  /** The assistant's mode from the AI status: the feed runs only in the cloud. */
  aiMode: unknown;
  messages: readonly ChatMessage[];
  replying: boolean;
  tasks: readonly Task[];
}

export interface AgentWork {
  /** The runs placed under one message. */
  forMessage: (message: ChatMessage) => ReactNode;
  /** The working strip, above the composer. */
  dock: ReactNode;
  /** Progress lines of the chat's running file tasks, at the end of the message list. */
  progressLines: ReactNode;
  /** The side pane (background jobs or a picture), for the workspace panel; null while closed. */
  pane: ReactNode;
  paneOpen: boolean;
}

export function useAgentWork({ conversation, aiMode, messages, replying, tasks }: AgentWorkInput): AgentWork {
  const openId = conversation?.id ?? null;
  const cloudId = aiMode === 'cloud' && conversation && conversation.is_private !== true ? conversation.id : null;
  const activity = useCloudActivity(cloudId, 2 * messages.length + (replying ? 1 : 0));
  const [pane, setPane] = useState<{ chat: string | null; open: PaneState }>({ chat: null, open: PANE_CLOSED });
  const open = pane.chat === openId ? pane.open : PANE_CLOSED;
  const onOpen = useCallback((next: PaneState) => setPane({ chat: openId, open: next }), [openId]);
  const paneOpen = open.jobs || open.picture !== null;

  // Placing reads only which messages are loaded and their cards, so a streamed delta (same ids,
  // same cards) keeps the rows' activity slot unchanged and redraws the streaming row alone.
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  const shape = messages.map((m) => `${m.id}:${m.cards?.length ?? 0}`).join('|');
  const placed = useMemo(() => placeRunsByMessage(activity.runs, messagesRef.current), [activity.runs, shape]); // eslint-disable-line react-hooks/exhaustive-deps
  const forMessage = useCallback(
    (m: ChatMessage) => (
      <CloudActivityForMessage
        messageId={m.id}
        placed={placed}
        activity={activity}
        onOpenArtifact={(picture) => onOpen({ jobs: false, picture })}
        onOpenJobs={() => onOpen({ jobs: true, picture: null })}
      />
    ),
    [placed, activity, onOpen],
  );

  useEffect(() => markFileSetsShown(fileSetIds(messages)));

  const carded = useMemo(
    () => new Set(messages.flatMap((m) => (m.cards ?? []).filter((c) => c.type === 'task_progress' && Array.isArray(c.task_ids)).flatMap((c) => (c.task_ids as unknown[]).map(String)))),
    [messages],
  );
  const lines = progressLineTasks(tasks, openId, carded);
  const now = useNow(lines.length > 0);

  return {
    forMessage,
    dock: <CloudWorkingDock activity={activity} onOpen={onOpen} />,
    progressLines: lines.length ? lines.map((t) => <TaskProgressLine key={t.id} task={t} now={now} />) : null,
    pane: paneOpen ? <CloudActivityPane activity={activity} open={open} onOpen={onOpen} /> : null,
    paneOpen,
  };
}

/** Deletes one task; a refusal comes back as the reason ("running: …" while it still runs). */
export async function deleteTaskForDetails(task: TaskDetail, force: boolean): Promise<{ failed: { reason: string }[] }> {
  try {
    await api.deleteTask(task.id, force);
    return { failed: [] };
  } catch (err) {
    return { failed: [{ reason: errorText(err) }] };
  }
}

/** The task details card of the workspace panel, opened for one task at a time. */
export function useTaskDetails(o: {
  openChat: (conversationId: string) => void;
  deleted: () => void;
  /** Opens the dialog that starts a review of a finished task. */
  reviewTask?: (taskId: string) => void;
  review?: (review: unknown) => ReactNode;
}) {
  const [taskId, setTaskId] = useState<string | null>(null);
  const { openChat, deleted } = o;
  const close = useCallback(() => setTaskId(null), []);
  const node = taskId ? (
    <TaskDetailsCard
      key={taskId}
      taskId={taskId}
      onClose={close}
      onOpenChat={openChat}
      soften={simplifyModelNames}
      onSecondOpinion={o.reviewTask}
      review={o.review}
      onDelete={async (task, force) => {
        const reply = await deleteTaskForDetails(task, force);
        if (!reply.failed.length) deleted();
        return reply;
      }}
    />
  ) : null;
  return { open: setTaskId, close, node };
}
