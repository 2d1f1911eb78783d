// "Get a second opinion" from the review team: what it costs and who sees it, then the start.
// The workspace card shows a review while it runs.

import { LoaderCircle, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { ProgressTrack, useFocusTrap } from '../../core/ui';
import { type Review, readReview, reviewAmount, reviewingLine } from './rules';
import './reviews.css';

export type ReviewTarget = { task_id: string } | { message_id: string };

interface Estimate {
  available: boolean;
  reviewers: string[];
  typical: number;
  max: number;
  providersNote: string;
  note: string;
  private: boolean;
}

function readEstimate(v: unknown): Estimate {
  const r = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) && x >= 0 ? x : 0);
  return {
    available: r.available === true,
    reviewers: Array.isArray(r.reviewers) ? r.reviewers.filter((n): n is string => typeof n === 'string') : [],
    typical: num(r.typical_usd),
    max: num(r.max_usd),
    providersNote: typeof r.providers_note === 'string' ? r.providers_note : '',
    note: typeof r.note === 'string' ? r.note : '',
    private: r.private === true,
  };
}

const PRIVATE_NOTE = 'This is a private chat: this reply and your question will leave Korvi for these providers. Nothing else from the chat is sent.';

export function ReviewDialog({ target, onClose, onStarted }: { target: ReviewTarget; onClose: () => void; onStarted: (review: Review | null) => void }) {
  const [estimate, setEstimate] = useState<Estimate | null>(null);
  const [error, setError] = useState('');
  const [starting, setStarting] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const key = JSON.stringify(target);
  useEffect(() => {
    let live = true;
    api.reviewEstimate(JSON.parse(key) as ReviewTarget).then(
      (r) => live && setEstimate(readEstimate(r)),
      (err: unknown) => live && setError(errorText(err, "Couldn't estimate the cost.")),
    );
    return () => {
      live = false;
    };
  }, [key]);

  const start = async () => {
    setStarting(true);
    setError('');
    try {
      const r = await api.startReview(target);
      onStarted(readReview(r));
      onClose();
    } catch (err) {
      setError(errorText(err, "Couldn't start the review."));
      setStarting(false);
    }
  };

  const e = estimate;
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal review-dialog" role="dialog" aria-modal="true" aria-label="Get a second opinion">
        <header className="share-head">
          <div>
            <p className="eyebrow">REVIEW TEAM</p>
            <h2>Get a second opinion</h2>
          </div>
          <button type="button" className="icon-btn" aria-label="Close" onClick={onClose}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        {!e && !error && <p aria-busy="true">Working out the cost…</p>}
        {e?.available && (
          <>
            <p>
              {`${e.reviewers.join(' and ')} will check this, read-only: they can't change anything, only point out problems. If they find a real error, Korvi fixes it once and they check the fix.`}
            </p>
            <dl className="review-facts">
              <dt>Cost</dt>
              <dd>{`about ${reviewAmount(e.typical)}, at most ${reviewAmount(e.max)} if it needs fixing`}</dd>
              <dt>Sent to</dt>
              <dd>{e.providersNote}</dd>
            </dl>
            {e.note && <p className="muted">{e.note}</p>}
            {e.private && <p className="muted">{PRIVATE_NOTE}</p>}
          </>
        )}
        {e && !e.available && <p>{e.note || 'No other AI is available to review this right now.'}</p>}
        {error && (
          <p className="review-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary-button" disabled={!e?.available || starting} onClick={() => void start()}>
            {starting ? 'Starting…' : 'Review it'}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ReviewingCard({ reviewers }: { reviewers: readonly string[] }) {
  return (
    <section className="reviewing-card" aria-label="Reviewing" data-testid="reviewing-card">
      <header>
        <LoaderCircle size={14} className="spin" aria-hidden="true" /> <strong>Reviewing…</strong> <span className="pill">Review team</span>
      </header>
      <p className="muted">{reviewingLine(reviewers)}</p>
      <ProgressTrack text="" />
    </section>
  );
}
