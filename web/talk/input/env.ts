// The clock and timers every Talk module takes, so timing rules run against a fake clock in tests.

export type TimerId = unknown;

export interface TalkClock {
  /** Milliseconds on a monotonic page clock. */
  now(): number;
  setTimeout(fn: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId): void;
  setInterval(fn: () => void, ms: number): TimerId;
  clearInterval(id: TimerId): void;
}

export const pageClock: TalkClock = {
  now: () => (typeof performance !== 'undefined' ? performance.now() : Date.now()),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id as ReturnType<typeof setInterval>),
};

export const sleep = (clock: TalkClock, ms: number): Promise<void> =>
  new Promise((resolve) => clock.setTimeout(resolve, ms));

/** RMS of a sample block in dB; `empty` for a block without samples. */
export function rmsDb(samples: ArrayLike<number>, empty = -120): number {
  const n = samples.length;
  if (n === 0) return empty;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += samples[i] * samples[i];
  return 20 * Math.log10(Math.sqrt(sum / n) + 1e-9);
}
