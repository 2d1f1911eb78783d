// Live intake of a coding run: the stored events first, then the task stream from the newest id
// seen, applied in 250 ms batches so a burst of output costs one redraw. The stream is read again
// a second after it ends or fails, until the run has ended.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { streamTaskEvents } from '../../core/streams';
import type { TaskEvent } from '../activity/types';
import { applyEvents, EMPTY_RUN, type CodingRunState } from './runState';

export interface RunFeed {
  stored(taskId: string): Promise<unknown>;
  stream(taskId: string, lastEventId: number | null, onEvent: (e: TaskEvent) => void, signal: AbortSignal): Promise<void>;
}

const liveFeed: RunFeed = {
  stored: (taskId) => api.events(taskId),
  stream: (taskId, lastEventId, onEvent, signal) =>
    streamTaskEvents(taskId, lastEventId, (e) => onEvent(e as unknown as TaskEvent), signal),
};

const FINAL_EVENTS = new Set(['coding.done', 'task.completed', 'task.failed', 'task.cancelled', 'task.interrupted']);

export const BATCH_MS = 250;
export const RETRY_MS = 1000;

/** Follows one task until it ends or the returned function is called. */
export function followCodingRun(taskId: string, onState: (s: CodingRunState) => void, feed: RunFeed = liveFeed): () => void {
  const abort = new AbortController();
  let state = EMPTY_RUN;
  let queue: TaskEvent[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  let ended = false;
  let highest = 0;

  const publish = (events: readonly TaskEvent[]) => {
    if (abort.signal.aborted) return;
    if (events.some((e) => FINAL_EVENTS.has(e.event_type))) ended = true;
    const next = applyEvents(state, events);
    if (next !== state) {
      state = next;
      onState(state);
    }
  };
  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const batch = queue;
    queue = [];
    if (batch.length) publish(batch);
  };
  const take = (e: TaskEvent) => {
    if (abort.signal.aborted) return;
    if (FINAL_EVENTS.has(e.event_type)) ended = true;
    if (typeof e.id === 'number' && e.id > highest) highest = e.id;
    queue.push(e);
    if (timer === null) timer = setTimeout(flush, BATCH_MS);
  };
  const pause = () => new Promise<void>((resolve) => setTimeout(resolve, RETRY_MS));

  void (async () => {
    onState(state);
    try {
      const stored = await feed.stored(taskId);
      if (Array.isArray(stored)) publish(stored as TaskEvent[]);
    } catch {
      // the stream replays what is stored after the newest id, so a failed read loses nothing
    }
    while (!abort.signal.aborted && !ended && !state.done) {
      try {
        await feed.stream(taskId, Math.max(highest, state.lastEventId) || null, take, abort.signal);
      } catch {
        // a dropped stream is read again below
      }
      if (abort.signal.aborted || ended) break;
      await pause();
    }
  })();

  return () => {
    abort.abort();
    if (timer !== null) clearTimeout(timer);
    queue = [];
  };
}

export function useCodingRun(taskId: string | null): CodingRunState {
  const [run, setRun] = useState<{ id: string | null; state: CodingRunState }>({ id: null, state: EMPTY_RUN });
  useEffect(() => {
    if (!taskId) return undefined;
    return followCodingRun(taskId, (state) => setRun({ id: taskId, state }));
  }, [taskId]);
  return run.id === taskId ? run.state : EMPTY_RUN;
}
