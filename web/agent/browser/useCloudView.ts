// The cloud view's polls: the frame every 250 ms (one request at a time, stale answers dropped) and
// the approvals every 2.5 s, both until the view ends; failures wait longer each time, and a
// failure that cannot get better stops the poll with its error.

import { useCallback, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { FIRST_VIEW, takeFrame, type CloudFrame, type ViewState } from './frames';
import { usePollLoop } from './usePollLoop';

export const FRAME_MS = 250;
export const APPROVALS_MS = 2500;

export interface CloudApproval {
  id: string;
  title?: string;
  lines?: string[];
  status?: string;
}

export function useCloudView(taskId: string, onEnded: () => void) {
  const [view, setViewState] = useState<ViewState>(FIRST_VIEW);
  const viewRef = useRef(view);
  const [approvals, setApprovals] = useState<CloudApproval[]>([]);
  const [pollError, setPollError] = useState('');
  const endedCall = useRef(onEnded);
  endedCall.current = onEnded;

  const setView = useCallback((next: ViewState) => {
    viewRef.current = next;
    setViewState(next);
  }, []);

  /** The view ends here (a successful Stop, or an answer saying so): the poll stops and the tab is marked. */
  const end = useCallback(() => {
    if (viewRef.current.ended) return;
    setView({ ...viewRef.current, ended: true, mine: false });
    endedCall.current();
  }, [setView]);

  const over = useCallback((err: unknown) => setPollError(errorText(err)), []);

  usePollLoop(!view.ended && !pollError, taskId, FRAME_MS, async () => {
    const answer = (await api.cloudBrowserLive(taskId)) as CloudFrame | null;
    if (viewRef.current.ended) return false;
    const next = takeFrame(viewRef.current, answer ?? {}, Date.now());
    if (next === viewRef.current) return true;
    if (next.ended) {
      setView({ ...next, ended: false });
      end();
      return false;
    }
    setView(next);
    return true;
  }, over);

  usePollLoop(!view.ended && !pollError, taskId, APPROVALS_MS, async () => {
    const reply = (await api.cloudBrowserApprovals(taskId)) as { approvals?: unknown } | null;
    const list = Array.isArray(reply?.approvals) ? (reply.approvals as CloudApproval[]) : [];
    if (!viewRef.current.ended) setApprovals(list.filter((a) => a && a.status === 'pending'));
    return !viewRef.current.ended;
  }, over);

  return {
    view,
    approvals,
    pollError,
    end,
    /** Control changes the moment the backend took the person's Take over or Hand back. */
    setMine: useCallback((mine: boolean) => setView({ ...viewRef.current, mine }), [setView]),
    dropApproval: useCallback((id: string) => setApprovals((list) => list.filter((a) => a.id !== id)), []),
  };
}
