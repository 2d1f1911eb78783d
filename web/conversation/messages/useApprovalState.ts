// Polls an approval's state until it is final. The poll stops when the card unmounts, and a 404
// (the approval no longer exists) counts as final, so old cards in the history never poll on.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { isFinalState, readState, WAITING, type ApprovalStateRecord } from './approvalView';

export const POLL_MS = 1500;
export const RETRY_MS = 4500;
export const GONE: ApprovalStateRecord = { state: 'gone', label: "This approval isn't open any more" };

const isNotFound = (err: unknown) => err instanceof Error && /^404\b/.test(err.message);

export function useApprovalState(approvalId: string): { state: ApprovalStateRecord; refresh: () => void } {
  const [state, setState] = useState<ApprovalStateRecord>(WAITING);
  const alive = useRef(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const poll = useCallback(async (): Promise<void> => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    let next = POLL_MS;
    try {
      const s = readState(await api.approvalState(approvalId));
      if (!alive.current) return;
      if (s) {
        setState(s);
        if (isFinalState(s.state)) return;
      }
    } catch (err) {
      if (!alive.current) return;
      if (isNotFound(err)) {
        setState(GONE);
        return;
      }
      next = RETRY_MS;
    }
    timer.current = setTimeout(() => void poll(), next);
  }, [approvalId]);

  useEffect(() => {
    alive.current = true;
    void poll();
    return () => {
      alive.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [poll]);

  return { state, refresh: () => void poll() };
}
