// The progress line while the bridge works through a scene or a change to many lights.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';

export interface LightChange {
  done?: unknown;
  total?: unknown;
}

/** "Changing lights: 3 of 10" over the changes still running; single steps are not worth a line. */
export function progressText(changes: readonly LightChange[] | null | undefined): string | null {
  let done = 0;
  let total = 0;
  for (const c of changes ?? []) {
    const t = Number(c.total);
    const d = Number(c.done);
    if (!Number.isFinite(t) || t <= 1 || !(d < t)) continue;
    done += Math.max(0, Number.isFinite(d) ? d : 0);
    total += t;
  }
  return total > 0 ? `Changing lights: ${done} of ${total}` : null;
}

export function useLightProgress(active: boolean, intervalMs = 700): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    if (!active) {
      setText(null);
      return;
    }
    let live = true;
    const read = () => {
      if (document.hidden) return;
      api.homeProgress<{ changes?: LightChange[] }>().then(
        (r) => live && setText(progressText(r?.changes)),
        () => live && setText(null),
      );
    };
    read();
    const timer = setInterval(read, intervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [active, intervalMs]);
  return active ? text : null;
}
