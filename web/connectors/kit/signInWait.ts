// Waiting for a sign-in the user finishes in the browser: reload at the family's pace until the
// service shows up connected or the time runs out. Timers stop on unmount and once connected.

import { useCallback, useEffect, useRef, useState } from 'react';

export interface WaitPace {
  intervalMs: number;
  timeoutMs: number | null;
}

export const SIGN_IN_WAITS = {
  social: { intervalMs: 2000, timeoutMs: 120_000 },
  messaging: { intervalMs: 2000, timeoutMs: 300_000 },
  rest: { intervalMs: 2000, timeoutMs: 300_000 },
  google: { intervalMs: 2500, timeoutMs: 300_000 },
  honeywell: { intervalMs: 3000, timeoutMs: 300_000 },
} satisfies Record<string, WaitPace>;

export interface SignInWaitOptions {
  pace: WaitPace;
  /** Reloads the family's list and says whether `service` is connected now. */
  check: (service: string) => Promise<boolean>;
  onTimeout: (service: string) => void;
}

export function useSignInWait({ pace, check, onTimeout }: SignInWaitOptions) {
  const [waitingFor, setWaitingFor] = useState<string | null>(null);
  const timers = useRef<{ tick?: ReturnType<typeof setInterval>; end?: ReturnType<typeof setTimeout> }>({});
  const latest = useRef({ check, onTimeout });
  latest.current = { check, onTimeout };

  const stop = useCallback(() => {
    clearInterval(timers.current.tick);
    clearTimeout(timers.current.end);
    timers.current = {};
    setWaitingFor(null);
  }, []);

  const start = useCallback(
    (service: string) => {
      stop();
      setWaitingFor(service);
      let busy = false;
      const mine = {} as typeof timers.current;
      mine.tick = setInterval(() => {
        if (busy) return;
        busy = true;
        latest.current.check(service).then(
          (connected) => {
            busy = false;
            if (connected && timers.current === mine) stop();
          },
          () => void (busy = false),
        );
      }, pace.intervalMs);
      if (pace.timeoutMs !== null) {
        mine.end = setTimeout(() => {
          if (timers.current !== mine) return;
          stop();
          latest.current.onTimeout(service);
        }, pace.timeoutMs);
      }
      timers.current = mine;
    },
    [pace.intervalMs, pace.timeoutMs, stop],
  );

  useEffect(() => () => {
    clearInterval(timers.current.tick);
    clearTimeout(timers.current.end);
  }, []);

  return { waitingFor, start, stop };
}
