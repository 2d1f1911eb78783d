// The main screen's side of agent work: the open chat's cloud
// activity under its messages, the working strip above the composer, the side pane, and a line per
// running file task that no progress card lists.

import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { CloudActivityForMessage, CloudActivityPane, CloudWorkingDock, PANE_CLOSED, type PaneState } from '../activity/CloudActivity';
import { placeRunsByMessage } from '../activity/mappers';
import { useCloudActivity } from '../activity/useCloudActivity';
import { useNow } from '../activity/useNow';
import { progressLineTasks } from '../tasks/rules';
import { markFileSetsShown, fileSetIds } from '../tasks/shownFileSets';
import { TaskDetailsCard, type TaskDetail } from '../tasks/TaskDetailsCard';
import { TaskProgressLine } from '../tasks/TaskProgressLine';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import type { ChatRow, OpenChat, TaskRow } from './types';

export interface AgentWorkInput {
  conversation: OpenChat | null;
  /** The assistant's mode from the AI status: the feed runs only in the cloud. */
  aiMode: unknown;
  messages: readonly ChatRow[];
  replying: boolean;
  tasks: readonly TaskRow[];
}

export interface AgentWork {
  /** The runs placed under one message. */
  forMessage: (message: ChatRow) => ReactNode;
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
    (m: ChatRow) => (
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
  /** Softens provider names in what the card says. */
  soften?: (text: string) => string;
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
      soften={o.soften}
      onSecondOpinion={o.reviewTask}
      review={o.review}
      onDelete={async (task, force) => {
        const reply = await deleteTaskForDetails(task, force);
        if (!reply.failed.length) deleted();
        return reply;
      }}
    />
  ) : null;
  return { open: setTaskId, close, node, taskId };
}
