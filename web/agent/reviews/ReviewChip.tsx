// The review chip under a reply or task, and the reviewers' findings it opens.

import { Check, LoaderCircle, TriangleAlert, Users } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { SEVERITY_WORDS, type Review, canOpen, changedLines, chipText, chipTone, recheckLine, verdictWord } from './rules';
import './reviews.css';

interface Finding {
  severity?: unknown;
  problem?: unknown;
  evidence?: unknown;
  fix?: unknown;
}
interface ReviewerDetail {
  name?: unknown;
  verdict?: unknown;
  error?: unknown;
  summary?: unknown;
  findings?: unknown;
  recheck?: unknown;
}
interface Detail {
  reviewers_detail?: unknown;
  revised?: unknown;
  before_text?: unknown;
  after_text?: unknown;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as T[]) : []);

const DISAGREE = "The reviewers disagree — both views are below. Korvi didn't go back and forth; decide what to trust.";

function ReviewerBlock({ r }: { r: ReviewerDetail }) {
  const findings = list<Finding>(r.findings);
  const recheck = recheckLine(r.recheck);
  return (
    <section className="reviewer" aria-label={str(r.name) || 'Reviewer'}>
      <header>
        <strong>{str(r.name)}</strong> <span className="muted">{verdictWord(r.verdict)}</span>
      </header>
      {str(r.error) && <p className="review-error">{str(r.error)}</p>}
      {str(r.summary) && <p>{str(r.summary)}</p>}
      {findings.length > 0 && (
        <ul className="review-findings">
          {findings.map((f, i) => (
            <li key={i}>
              <span className={`severity ${str(f.severity)}`}>{SEVERITY_WORDS[str(f.severity)] ?? 'Note'}</span> {str(f.problem)}
              {str(f.evidence) && <blockquote>{str(f.evidence)}</blockquote>}
              {str(f.fix) && <p className="muted">{`Fix: ${str(f.fix)}`}</p>}
            </li>
          ))}
        </ul>
      )}
      {recheck && <p className="muted">{recheck}</p>}
    </section>
  );
}

function ReviewDetails({ review, detail }: { review: Review; detail: Detail | null }) {
  const before = str(detail?.before_text);
  const after = str(detail?.after_text);
  return (
    <div className="review-details" data-testid="review-details">
      {review.note && <p>{review.note}</p>}
      {review.disagreement && <p className="review-warn">{DISAGREE}</p>}
      {!detail ? (
        <p aria-busy="true">Loading…</p>
      ) : (
        <>
          {list<ReviewerDetail>(detail.reviewers_detail).map((r, i) => (
            <ReviewerBlock key={i} r={r} />
          ))}
          {detail.revised === true && before && after && (
            <section aria-label="What changed">
              <h4>What changed</h4>
              <pre className="review-diff">{changedLines(before, after).join('\n')}</pre>
            </section>
          )}
        </>
      )}
    </div>
  );
}

export function ReviewChip({ review }: { review: Review }) {
  const [open, setOpen] = useState(false);
  const [detail, setDetail] = useState<Detail | null>(null);
  const tone = chipTone(review);
  const openable = canOpen(review);
  const { id, status, issues_fixed: fixed } = review;
  // The detail is read when the chip opens, and again when the count of fixed issues changes.
  useEffect(() => {
    if (!open || status === 'running') return;
    let live = true;
    setDetail(null);
    api.review<Detail>(id).then(
      (d) => live && setDetail(d && typeof d === 'object' ? d : {}),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [open, id, status, fixed]);
  const icon =
    tone === 'busy' ? (
      <LoaderCircle size={12} className="spin" aria-hidden="true" />
    ) : tone === 'warn' ? (
      <TriangleAlert size={12} aria-hidden="true" />
    ) : tone === 'ok' ? (
      <Check size={12} aria-hidden="true" />
    ) : (
      <Users size={12} aria-hidden="true" />
    );
  return (
    <div className="review-chip-wrap">
      <button
        type="button"
        className={`chip review-chip ${tone}`}
        data-testid="review-chip"
        disabled={!openable}
        aria-expanded={openable ? open : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        {icon} {chipText(review)}
      </button>
      {open && openable && <ReviewDetails review={review} detail={detail} />}
    </div>
  );
}
