// "How was this conversation?": a thumb first (sent at once), then optional reasons and a comment,
// then thanks.

import { ThumbsDown, ThumbsUp } from 'lucide-react';
import { useState } from 'react';
import type { RatingAnswer } from './useRatingPrompt';

export const RATING_REASONS: readonly (readonly [string, string])[] = [
  ['wrong', 'Wrong or unhelpful answer'],
  ['ignored', "Didn't do what I asked"],
  ['slow', 'Too slow'],
  ['voice', 'Voice problem'],
  ['broke', 'Something broke'],
  ['other', 'Other'],
];
const COMMENT_MAX = 1000;
const THANKS = 'Thanks, that helps.';
const FAILED = "Couldn't send that. Thanks anyway.";

/** "About “{title}”", long titles cut to 57 characters and "…". */
export function aboutLine(title: string): string {
  const chars = [...title];
  return `About “${chars.length > 60 ? `${chars.slice(0, 57).join('')}…` : title}”`;
}

export interface RatingCardProps {
  title?: string;
  failed: boolean;
  onAnswer: (a: RatingAnswer) => void;
  onDismiss: () => void;
  onClose: () => void;
}

export function RatingCard({ title, failed, onAnswer, onDismiss, onClose }: RatingCardProps) {
  const [rating, setRating] = useState<'up' | 'down' | null>(null);
  const [done, setDone] = useState(false);
  const [reasons, setReasons] = useState<string[]>([]);
  const [comment, setComment] = useState('');
  const failure = failed && (
    <p className="muted" role="alert">
      {FAILED}
    </p>
  );
  const thumb = (r: 'up' | 'down') => {
    setRating(r);
    onAnswer({ rating: r, reasons: [], comment: '' });
  };
  const canSend = rating !== null && ((rating === 'down' && reasons.length > 0) || comment.trim() !== '');
  const send = () => {
    if (!rating || !canSend) return;
    onAnswer({ rating, reasons: rating === 'down' ? reasons : [], comment: comment.trim() });
    setDone(true);
  };
  const toggle = (code: string) => setReasons((old) => (old.includes(code) ? old.filter((c) => c !== code) : [...old, code]));

  let body;
  if (done)
    body = (
      <>
        <p role="status">{failed ? FAILED : THANKS}</p>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={onClose}>
          Done
        </button>
      </>
    );
  else if (rating)
    body = (
      <>
        <p role="status">{THANKS}</p>
        {rating === 'down' && (
          <fieldset className="rating-reasons">
            <legend>What went wrong? Pick any.</legend>
            {RATING_REASONS.map(([code, label]) => (
              <label key={code}>
                <input className="kc-check" type="checkbox" checked={reasons.includes(code)} onChange={() => toggle(code)} /> {label}
              </label>
            ))}
          </fieldset>
        )}
        <textarea
          className="field"
          aria-label="Anything you'd like to add? (optional)"
          placeholder="Anything you'd like to add? (optional)"
          rows={rating === 'down' ? 2 : 1}
          maxLength={COMMENT_MAX}
          value={comment}
          onChange={(e) => setComment(e.currentTarget.value.slice(0, COMMENT_MAX))}
        />
        {failure}
        <div className="rating-actions">
          <button className="kc-btn kc-dark kc-small" type="button" onClick={onClose}>
            Done
          </button>
          <button type="button" className="primary-button" disabled={!canSend} onClick={send}>
            Send
          </button>
        </div>
      </>
    );
  else
    body = (
      <>
        <div className="rating-actions">
          <button className="kc-btn kc-dark kc-small" type="button" aria-label="Thumbs up: this conversation went well" onClick={() => thumb('up')}>
            <ThumbsUp size={14} aria-hidden="true" /> Good
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" aria-label="Thumbs down: this conversation did not go well" onClick={() => thumb('down')}>
            <ThumbsDown size={14} aria-hidden="true" /> Not good
          </button>
          <button type="button" className="link-button" onClick={onDismiss}>
            Not now
          </button>
        </div>
        {failure}
      </>
    );
  return (
    <section className="rating-card" aria-label="How was this conversation?" data-testid="rating-card">
      <h3>How was this conversation?</h3>
      {title && <p className="muted">{aboutLine(title)}</p>}
      {body}
    </section>
  );
}
