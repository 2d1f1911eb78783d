// A fetch repeated at a fixed pace while its card is shown. Failures keep the last answer; an
// answer that arrives after the card went away or changed subject is dropped.

import { useEffect, useRef, useState } from 'react';

/** Polls `fetch` every `everyMs` for the subject named by `key` (none while the key is null). */
export function usePoll<T>(key: string | null, fetch: () => Promise<T>, everyMs: number): T | null {
  const [held, setHeld] = useState<{ key: string; value: T } | null>(null);
  // The newest fetch is used on each round; a new function for the same subject does not restart the poll.
  const latest = useRef(fetch);
  latest.current = fetch;
  useEffect(() => {
    if (key === null) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const round = async () => {
      try {
        const value = await latest.current();
        if (live) setHeld({ key, value });
      } catch {
        // The card keeps what it last showed; the next round tries again.
      }
      if (live) timer = setTimeout(() => void round(), everyMs);
    };
    void round();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key, everyMs]);
  return held !== null && held.key === key ? held.value : null;
}
