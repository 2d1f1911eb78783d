// The session view model of a task as shown: a clock that advances every 30 s, and whether the
// Netlify connector is connected, read once after the run ends.

import { useEffect, useMemo, useState } from 'react';
import { api } from '../../core/apiTable';
import { isRunGoing, sessionCardModel, type SessionCardModel, type SessionInput } from './sessionModel';

export function useSlowClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(t);
  }, []);
  return now;
}

export function netlifyConnected(reply: unknown): boolean {
  const list = (reply as { api?: unknown })?.api;
  return Array.isArray(list) && list.some((c) => c && (c as { id?: unknown }).id === 'netlify' && (c as { status?: unknown }).status === 'connected');
}

export type SessionFacts = Omit<SessionInput, 'netlifyConnected'>;

export function useSessionModel(facts: SessionFacts): SessionCardModel {
  const now = useSlowClock();
  const [netlify, setNetlify] = useState(false);
  const ended = !isRunGoing(facts.status, facts.end);
  useEffect(() => {
    if (!ended) return undefined;
    let live = true;
    api
      .connectors()
      .then((r) => live && setNetlify(netlifyConnected(r)))
      .catch(() => live && setNetlify(false));
    return () => {
      live = false;
    };
  }, [ended]);
  const { taskId, title, status, filesWritten, previewSeen, end, stopPressed } = facts;
  return useMemo(
    () => sessionCardModel({ taskId, title, status, filesWritten, previewSeen, end, stopPressed, netlifyConnected: netlify }, now),
    [taskId, title, status, filesWritten, previewSeen, end, stopPressed, netlify, now],
  );
}
