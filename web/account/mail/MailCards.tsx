// The new-email card, the stop-announcing card and the mail details Korvi shows on request.

import { useState } from 'react';
import { answerAnnouncement, listOf, textOf } from './rules';
import { ANSWER_LABELS, MAIL_TEXT as T } from './texts';
import './mail.css';

type Card = Record<string, unknown>;

export interface AnswerCardProps {
  card: Card;
  conversationId: string;
  /** Reloads the conversation's messages. */
  onDone?: () => void;
}

function AnswerButtons({ card, conversationId, onDone, answers }: AnswerCardProps & { answers: ReadonlyArray<readonly [string, string]> }) {
  const [busy, setBusy] = useState<string | null>(null);
  const [problem, setProblem] = useState('');
  const answer = (a: string) =>
    void answerAnnouncement(String(card.announcement_id ?? ''), conversationId, a, { busy: setBusy, problem: setProblem, onDone });
  return (
    <>
      <div className="approval-actions">
        {answers.map(([a, label], i) => (
          <button key={a} type="button" className={i === 0 ? 'kc-btn kc-steel kc-small' : 'kc-btn kc-dark kc-small'} disabled={busy !== null} onClick={() => answer(a)}>
            {busy === a ? T.busy : label}
          </button>
        ))}
      </div>
      {problem && (
        <p className="card-error" role="alert">
          {problem}
        </p>
      )}
    </>
  );
}

export function NewMailCard(props: AnswerCardProps) {
  const count = typeof props.card.count === 'number' ? props.card.count : 1;
  return (
    <div className="message-card approval-card mail-card">
      <p className="approval-lead">{count === 1 ? T.newOne : T.newMany(count)}</p>
      <AnswerButtons {...props} answers={ANSWER_LABELS} />
    </div>
  );
}

const STOP_ANSWERS = [
  ['stop', T.turnOff],
  ['later', T.keepAnnouncing],
] as const;

export function StopAnnouncingCard(props: AnswerCardProps) {
  return (
    <div className="message-card approval-card mail-card mail-stop">
      <AnswerButtons {...props} answers={STOP_ANSWERS} />
    </div>
  );
}

export function MailDetailsCard({ card }: { card: Card }) {
  return (
    <div className="message-card mail-details">
      {listOf(card.items).map((item, i) => {
        const attachments = listOf<unknown>(item.attachments).filter((a): a is string => typeof a === 'string');
        return (
          <div key={i} className="mail-item">
            <p className="approval-lead">{textOf(item.from)}</p>
            <p>
              <strong>{textOf(item.subject) || T.noSubject}</strong> <span className="muted">{textOf(item.address)}</span>
            </p>
            {textOf(item.summary) && <p>{textOf(item.summary)}</p>}
            {textOf(item.text) && <p className="mail-text">{textOf(item.text)}</p>}
            {attachments.length > 0 && <p className="muted">{attachments.join(', ')}</p>}
          </div>
        );
      })}
    </div>
  );
}
