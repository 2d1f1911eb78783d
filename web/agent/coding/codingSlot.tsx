// The main screen's side of coding sessions: the coding view in the workspace panel for the session the user last asked to see, else the
// open chat's running one.

import { type ReactNode, useCallback, useState } from 'react';
import { CodingView, type CodingTask } from './CodingView';
import { api } from '../../core/apiTable';

interface TaskRow extends CodingTask {
  conversation_id?: unknown;
  parent_task_id?: unknown;
  task_kind?: unknown;
}

const RUNNING = new Set(['queued', 'planning', 'delegated', 'sandboxing', 'executing', 'awaiting_approval', 'paused']);

/** The coding task the panel shows for the open chat. */
export function codingTaskFor(tasks: readonly TaskRow[], openId: string | null, asked: string | null): TaskRow | null {
  if (openId === null) return null;
  const inChat = tasks.filter((t) => t.conversation_id === openId && t.task_kind === 'coding_session');
  return inChat.find((t) => t.id === asked) ?? inChat.find((t) => !t.parent_task_id && RUNNING.has(String(t.status))) ?? null;
}

export function useCodingSlot(openId: string | null, tasks: readonly TaskRow[], reload: () => Promise<unknown>, openPanel: () => void): { node: ReactNode; show(taskId: string): void } {
  const [asked, setAsked] = useState<{ chat: string | null; task: string } | null>(null);
  // Stop stays pressed for the task it was pressed on, until that run ends.
  const [stopped, setStopped] = useState<string | null>(null);
  const task = codingTaskFor(tasks, openId, asked?.chat === openId ? asked.task : null);
  const show = useCallback(
    (taskId: string) => {
      setAsked({ chat: openId, task: taskId });
      openPanel();
      void reload();
    },
    [openId, openPanel, reload],
  );
  const onStop = useCallback(() => {
    if (!task) return;
    setStopped(task.id);
    void api
      .stopAgentRun(task.id)
      .catch(() => setStopped(null))
      .then(() => reload());
  }, [task, reload]);
  const node = task ? <CodingView key={task.id} task={task} onStop={onStop} stopping={stopped === task.id} /> : null;
  return { node, show };
}
