// Activity drawn from other records: the sub-steps of an agent run (inside a progress card) and the
// steps of a coding run (inside the coding view).

import { useEffect, useMemo, useState } from 'react';
import { api } from '../../core/apiTable';
import { ActivityFeed } from './ActivityFeed';
import { isGone } from './activityPoll';
import { agentStepsToSteps, codingEventsToSteps, settleSteps, type SubTask } from './mappers';
import type { ActivityRun, ActivityStep, TaskEvent } from './types';

export const AGENT_STEPS_MS = 2000;

export function AgentRunSteps({ taskId, working = false, startedAt = null }: { taskId: string; working?: boolean; startedAt?: string | null }) {
  const [subTasks, setSubTasks] = useState<SubTask[]>([]);
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let gone = false;
    const load = () => {
      api
        .taskDetail<{ steps?: unknown } | null>(taskId)
        .then(
          (d) => {
            if (live && Array.isArray(d?.steps)) setSubTasks(d.steps as SubTask[]);
          },
          (err: unknown) => {
            // A deleted run answers 404 or 410 for good: stop asking.
            gone = isGone(err);
          },
        )
        .finally(() => {
          if (live && working && !gone) timer = setTimeout(load, AGENT_STEPS_MS);
        });
    };
    load();
    return () => {
      live = false;
      if (timer !== null) clearTimeout(timer);
    };
  }, [taskId, working]);
  const steps = useMemo(() => settleSteps(agentStepsToSteps(taskId, subTasks, startedAt), working), [taskId, subTasks, startedAt, working]);
  if (!steps.length) return null;
  return <ActivityFeed events={steps} />;
}

const DONE_AS_FINISHED = new Set(['queued', 'executing', 'awaiting_approval', 'paused', 'completed']);

export interface CodingState {
  raw: readonly TaskEvent[];
  done: boolean;
}

export function codingRunStatus(taskStatus: unknown, done: boolean): string {
  if (!done) return 'working';
  if (typeof taskStatus === 'string' && DONE_AS_FINISHED.has(taskStatus)) return 'done';
  return taskStatus === 'failed' ? 'failed' : 'cancelled';
}

export function CodingRunActivity({ task, state }: { task: { id: string; status?: string; title?: string; created_at?: string | null }; state: CodingState }) {
  const steps = useMemo(() => codingEventsToSteps(task.id, state.raw), [task.id, state.raw]);
  if (!steps.length) return null;
  const status = codingRunStatus(task.status, state.done);
  const last: ActivityStep = steps[steps.length - 1];
  const run: ActivityRun = {
    kind: 'coding',
    id: task.id,
    title: task.title,
    status,
    started_at: task.created_at || steps[0].started_at,
    ended_at: last.ended_at ?? last.started_at,
  };
  return <ActivityFeed run={run} events={settleSteps(steps, status === 'working')} />;
}
