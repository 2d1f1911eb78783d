// A poll that asks at once and again a while after each answer, one request at a time. A failure
// waits longer each time; one that cannot get better ends the poll and is handed to `over`.

import { useEffect, useRef } from 'react';
import { pollDelay, pollIsOver } from '../poll';

/** While `on`, asks `fetch` at once and `everyMs` after each answer until it answers false. */
export function usePollLoop(on: boolean, key: string, everyMs: number, fetch: () => Promise<boolean>, over: (err: unknown) => void) {
  const latest = useRef({ fetch, over });
  latest.current = { fetch, over };
  useEffect(() => {
    if (!on) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let failures = 0;
    const round = async () => {
      try {
        const goOn = await latest.current.fetch();
        failures = 0;
        if (!goOn) return;
      } catch (err) {
        if (!live) return;
        if (pollIsOver(err)) {
          latest.current.over(err);
          return;
        }
        failures += 1;
      }
      if (live) timer = setTimeout(() => void round(), pollDelay(everyMs, failures));
    };
    void round();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [on, key, everyMs]);
}
