// The packs list: loaded on sign-in, and again when the window comes back after 20 s or more.

import { useCallback, useEffect, useRef, useState } from 'react';
import { packsClient } from './client';
import type { Pack } from './types';

export const FOCUS_REFRESH_MS = 20_000;

function listOf(reply: unknown): Pack[] | null {
  if (Array.isArray(reply)) return reply as Pack[];
  const packs = (reply as { packs?: unknown } | null)?.packs;
  return Array.isArray(packs) ? (packs as Pack[]) : null;
}

export function usePacks(signedIn: boolean, list: () => Promise<unknown> = packsClient.list) {
  const [packs, setPacks] = useState<Pack[]>([]);
  const [loaded, setLoaded] = useState(false);
  const listRef = useRef(list);
  listRef.current = list;

  const refresh = useCallback(async () => {
    try {
      const next = listOf(await listRef.current());
      if (next) setPacks(next);
    } catch {
      // The previous list stays; the screens show what they had.
    }
    setLoaded(true);
  }, []);

  useEffect(() => {
    if (signedIn) void refresh();
  }, [signedIn, refresh]);

  const anyOn = packs.some((p) => p.enabled);
  useEffect(() => {
    if (!signedIn || !anyOn) return;
    let last = Date.now();
    const onBack = () => {
      if (document.visibilityState !== 'visible') return;
      if (Date.now() - last <= FOCUS_REFRESH_MS) return;
      last = Date.now();
      void refresh();
    };
    window.addEventListener('focus', onBack);
    document.addEventListener('visibilitychange', onBack);
    return () => {
      window.removeEventListener('focus', onBack);
      document.removeEventListener('visibilitychange', onBack);
    };
  }, [signedIn, anyOn, refresh]);

  return { packs, refresh, loaded };
}
