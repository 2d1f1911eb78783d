// Polls an approval's state until it is final. The poll stops when the card unmounts, and a 404
// (the approval no longer exists) counts as final, so old cards in the history never poll on.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../../core/apiTable';
import { isFinalState, readState, WAITING, type ApprovalStateRecord } from './approvalView';

export const POLL_MS = 1500;
export const RETRY_MS = 4500;
export const GONE: ApprovalStateRecord = { state: 'gone', label: "This approval isn't open any more" };

const isNotFound = (err: unknown) => err instanceof Error && /^404\b/.test(err.message);

export function useApprovalState(approvalId: string): { state: ApprovalStateRecord; refresh: () => void } {
  const [state, setState] = useState<ApprovalStateRecord>(WAITING);
  const refresh = useRef<() => void>(() => {});

  useEffect(() => {
    // Each run of the effect owns its own chain of polls, so a late answer of an earlier run
    // (after an unmount or a new id) can neither set state nor start a second chain.
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let final = false;
    const poll = async (): Promise<void> => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      let next = POLL_MS;
      try {
        const s = readState(await api.approvalState(approvalId));
        if (stopped) return;
        if (s) {
          setState(s);
          if (isFinalState(s.state)) return void (final = true);
        }
      } catch (err) {
        if (stopped) return;
        if (isNotFound(err)) {
          setState(GONE);
          return void (final = true);
        }
        next = RETRY_MS;
      }
      if (stopped) return;
      // A press may have asked meanwhile; one timer stays, so there is one chain of polls.
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => void poll(), next);
    };
    refresh.current = () => {
      if (!stopped && !final) void poll();
    };
    void poll();
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
    };
  }, [approvalId]);

  return { state, refresh: () => refresh.current() };
}
