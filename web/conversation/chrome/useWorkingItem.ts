// What Korvi is busy with in the open chat (its working record in the cloud activity), which locks
// the Chat/Agent switch and names the stop button, and the stop request that ends it.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { workingItem, type WorkingItem } from '../composer';
import { useInterval, usePageVisible } from '../screen/usePolls';

const POLL_MS = 4000;

interface Envelope {
  status?: unknown;
  data?: { working?: unknown } | null;
}

export interface Working {
  item: WorkingItem | null;
  stopping: boolean;
  /** Posts the item's stop request (nothing without one) and reads the record again. */
  stop: () => Promise<void>;
}

export function useWorkingItem(conversationId: string | null, refreshKey: number): Working {
  const [item, setItem] = useState<WorkingItem | null>(null);
  const [stopping, setStopping] = useState(false);
  // The chat the answers belong to; a refusal ends the polling for that chat only.
  const place = useRef<{ id: string | null; ended: boolean }>({ id: conversationId, ended: false });
  const visible = usePageVisible();

  const fetchNow = useCallback(async () => {
    const here = place.current;
    if (!here.id || here.ended) return;
    let reply: Envelope | null;
    try {
      reply = await api.cloudActivity<Envelope>(`conversations/${encodeURIComponent(here.id)}/working`);
    } catch {
      return;
    }
    if (place.current !== here) return;
    if (reply?.status !== 200) {
      here.ended = true;
      setItem(null);
      return;
    }
    setItem(workingItem(reply.data?.working));
  }, []);

  useEffect(() => {
    place.current = { id: conversationId, ended: false };
    setItem(null);
    setStopping(false);
  }, [conversationId]);
  useEffect(() => {
    void fetchNow();
  }, [conversationId, refreshKey, fetchNow]);
  useInterval(() => void fetchNow(), conversationId && visible ? POLL_MS : null);

  const stop = useCallback(async () => {
    const path = item?.stop?.path;
    if (!path) return;
    setStopping(true);
    await api.cloudActivityStop(path).catch(() => {});
    await fetchNow();
    setStopping(false);
  }, [item, fetchNow]);

  return { item, stopping, stop };
}
