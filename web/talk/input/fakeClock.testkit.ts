// Test kit: a manual clock whose timers run only when the test moves time on.

import type { TalkClock, TimerId } from './env';

interface Timer {
  id: number;
  at: number;
  fn: () => void;
  every: number | null;
}

export interface FakeClock extends TalkClock {
  /** Moves time on by `ms`, running due timers in order; awaits settled promises between them. */
  advance(ms: number): Promise<void>;
  pending(): number;
}

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

export function fakeClock(start = 0): FakeClock {
  let now = start;
  let nextId = 1;
  let timers: Timer[] = [];
  const add = (fn: () => void, ms: number, every: number | null): TimerId => {
    const t = { id: nextId++, at: now + Math.max(0, ms), fn, every };
    timers.push(t);
    return t.id;
  };
  const clear = (id: TimerId) => {
    timers = timers.filter((t) => t.id !== id);
  };
  return {
    now: () => now,
    setTimeout: (fn, ms) => add(fn, ms, null),
    setInterval: (fn, ms) => add(fn, ms, Math.max(1, ms)),
    clearTimeout: clear,
    clearInterval: clear,
    pending: () => timers.length,
    async advance(ms: number) {
      const end = now + ms;
      await flush();
      for (;;) {
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
        if (!due) break;
        now = due.at;
        if (due.every === null) timers = timers.filter((t) => t !== due);
        else due.at += due.every;
        due.fn();
        await flush();
      }
      now = end;
      await flush();
    },
  };
}
