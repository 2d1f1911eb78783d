// Chat cards: a feedback or bug-report draft Korvi wrote, the self-test offer and its summary.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { BugReportForm } from './BugReportForm';
import { FeedbackForm } from './FeedbackForm';
import { costText, countsLine, durationText } from './rules';
import { FEEDBACK_TEXT, SELFTEST_TEXT as T } from './texts';

type Card = Record<string, unknown>;

export function FeedbackDraftCard({ card }: { card: Card }) {
  const bug = card.kind === 'bug';
  const message = typeof card.message === 'string' ? card.message : '';
  return (
    <div className="feedback-card" role="group" aria-label={bug ? 'Bug report draft' : 'Feedback draft'}>
      <p className="settings-detail">{FEEDBACK_TEXT.draftNote}</p>
      {bug ? <BugReportForm compact initialMessage={message} /> : <FeedbackForm compact initialType={String(card.kind ?? '')} initialMessage={message} />}
    </div>
  );
}

const cap = (card: Card) => `$${(Number(card.cap_usd) || 0).toFixed(2)}`;

export function SelfTestEstimateCard(props: { card: Card; messageId: string; index: number; onStarted?: () => void }) {
  const { card } = props;
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const start = async () => {
    setStarting(true);
    setError('');
    try {
      await api.runDiagnostics('full', { conversation_id: card.conversation_id ?? null, message_id: props.messageId, card_index: props.index });
      props.onStarted?.();
    } catch (e) {
      setError(errorText(e, T.startFailed));
    } finally {
      setStarting(false);
    }
  };
  return (
    <div className="selftest-card">
      <div className="selftest-head">
        <strong>{T.head}</strong> <small>{String(card.estimate ?? '')}</small>
      </div>
      <p>{`Everything gets a real, small check. It never spends more than ${cap(card)} and never sends, posts or changes anything.`}</p>
      {card.status === 'started' ? (
        <p role="status">{T.running}</p>
      ) : (
        <button type="button" className="primary-button" disabled={starting} onClick={() => void start()}>
          {starting ? T.starting : `Start (up to ${cap(card)})`}
        </button>
      )}
      {error && (
        <p className="web-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

interface Problem {
  status?: string;
  title?: string;
  reason?: string;
}

const ICON_CLASS: Record<string, string> = { pass: 'pass', fail: 'fail', warning: 'needs_you', needs_you: 'needs_you' };

export function SelfTestCard({ card, onOpen }: { card: Card; onOpen?: () => void }) {
  const problems = Array.isArray(card.problems) ? (card.problems as Problem[]) : [];
  const changes = Array.isArray(card.changes) ? card.changes.map(String) : [];
  return (
    <div className="selftest-card">
      <div className="selftest-head">
        <strong>{card.level === 'full' ? 'Full' : 'Quick'} self-test</strong>{' '}
        <small>{[countsLine((card.counts ?? {}) as object), durationText(card.seconds), costText(card.cost_usd)].join(' · ')}</small>
      </div>
      {problems.length > 0 && (
        <ul className="selftest-problems">
          {problems.map((p, i) => (
            <li key={i}>
              <span className={`diag-icon ${ICON_CLASS[String(p.status)] ?? 'skipped'}`} aria-hidden="true" />
              <strong>{p.title}</strong> {p.reason}
            </li>
          ))}
        </ul>
      )}
      {changes.length > 0 && (
        <p className="settings-detail">
          {T.since}
          {changes.join(' · ')}
        </p>
      )}
      <button type="button" className="secondary-button" onClick={onOpen}>
        {T.open}
      </button>
    </div>
  );
}
