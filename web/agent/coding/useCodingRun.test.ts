import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskEvent } from '../activity/types';
import type { CodingRunState } from './runState';
import { followCodingRun, type RunFeed } from './useCodingRun';

const ev = (id: number, event_type: string, payload: Record<string, unknown> = {}): TaskEvent => ({ id, event_type, payload });

function feed(stored: TaskEvent[], streams: TaskEvent[][]) {
  const calls: (number | null)[] = [];
  const f: RunFeed = {
    stored: async () => stored,
    stream: async (_id, last, onEvent) => {
      calls.push(last);
      for (const e of streams.shift() ?? []) onEvent(e);
    },
  };
  return { f, calls };
}

describe('following a coding run', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('resumes after the newest id, applies a burst in one update and stops reading once the run ended', async () => {
    const { f, calls } = feed([ev(1, 'coding.note')], [[ev(2, 'coding.command', { command: 'npm i' })], [ev(2, 'coding.command', { command: 'npm i' }), ev(3, 'coding.output', { text: 'ok' }), ev(4, 'coding.done', { stop_reason: 'finished' })]]);
    const states: CodingRunState[] = [];
    const stop = followCodingRun('t1', (s) => states.push(s), f);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual([1, 2]);
    const last = states[states.length - 1];
    expect(last.done).toBe(true);
    expect(last.terminal.map((l) => l.text)).toEqual(['npm i', 'ok']);
    expect(states.filter((s) => s.lastEventId === 4)).toHaveLength(1);
    stop();
  });

  it('does not open the stream for a run whose stored events already end it', async () => {
    const { f, calls } = feed([ev(1, 'coding.note'), ev(2, 'task.failed')], []);
    followCodingRun('t1', () => {}, f);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls).toEqual([]);
  });

  it('keeps reading a running task after a dropped stream until it is left', async () => {
    const { f, calls } = feed([], []);
    const stop = followCodingRun('t1', () => {}, f);
    await vi.advanceTimersByTimeAsync(3_500);
    const seen = calls.length;
    expect(seen).toBeGreaterThan(1);
    stop();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls.length).toBe(seen);
  });
});
