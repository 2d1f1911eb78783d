// A fetch repeated at a fixed pace while its card is shown. Failures keep the last answer; an
// answer that arrives after the card went away or changed subject is dropped.

import { useEffect, useState } from 'react';

export function usePoll<T>(fetch: (() => Promise<T>) | null, everyMs: number, key: string): T | null {
  const [held, setHeld] = useState<{ key: string; value: T } | null>(null);
  useEffect(() => {
    if (!fetch) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const round = async () => {
      try {
        const value = await fetch();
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
    // The fetch is named by its key; a new function for the same subject does not restart the poll.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, everyMs, fetch === null]);
  return held?.key === key ? held.value : null;
}
