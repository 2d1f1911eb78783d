// The main screen's side of reviews: the chip under each reviewed reply or task, the dialog that
// starts a task's review, and the workspace card while a review runs. While one runs the messages
// are read again now and then, so its chip moves on when it ends.

import { type ReactNode, useCallback, useEffect, useMemo, useState } from 'react';
import { ReviewChip } from './ReviewChip';
import { ReviewDialog, type ReviewTarget, ReviewingCard } from './ReviewDialog';
import { readReview } from './rules';
import type { ChatRow } from '../screen/types';

const RECHECK_MS = 3000;
const RECHECK_MAX_MS = 30_000;

export interface ReviewsHost {
  /** The row slot: the review chip of a message. */
  review: (m: ChatRow) => ReactNode;
  /** The chip for a task's review (task details). */
  taskReview: (review: unknown) => ReactNode;
  /** Opens the dialog that starts a task's review. */
  reviewTask: (taskId: string) => void;
  dialog: ReactNode;
  /** Shown in the workspace while any loaded message's review runs. */
  reviewing: ReactNode;
  escape: { open: boolean; close: () => void };
}

export function useReviewsHost(o: { messages: readonly ChatRow[]; reloadMessages: () => void; taskReviewStarted: () => void }): ReviewsHost {
  const [target, setTarget] = useState<ReviewTarget | null>(null);
  const { reloadMessages, taskReviewStarted } = o;
  const running = o.messages.map((m) => readReview(m.review)).find((r) => r?.status === 'running') ?? null;
  const runningId = running?.id ?? null;

  // Backs off while the review keeps running; stops once none runs.
  useEffect(() => {
    if (!runningId) return;
    let wait = RECHECK_MS;
    let timer: ReturnType<typeof setTimeout>;
    const again = () => {
      timer = setTimeout(() => {
        reloadMessages();
        wait = Math.min(wait * 1.5, RECHECK_MAX_MS);
        again();
      }, wait);
    };
    again();
    return () => clearTimeout(timer);
  }, [runningId, reloadMessages]);

  const review = useCallback((m: ChatRow) => {
    const r = readReview(m.review);
    return r ? <ReviewChip review={r} /> : null;
  }, []);
  const taskReview = useCallback((v: unknown) => {
    const r = readReview(v);
    return r ? <ReviewChip review={r} /> : null;
  }, []);
  const close = useCallback(() => setTarget(null), []);
  const reviewTask = useCallback((taskId: string) => setTarget({ task_id: taskId }), []);
  const dialog = target && (
    <ReviewDialog
      target={target}
      onClose={close}
      onStarted={() => {
        reloadMessages();
        if ('task_id' in target) taskReviewStarted();
      }}
    />
  );
  const reviewing = running ? <ReviewingCard reviewers={running.reviewers} /> : null;
  const escape = useMemo(() => ({ open: target !== null, close }), [target, close]);
  return { review, taskReview, reviewTask, dialog, reviewing, escape };
}
