// Feedback or a feature request, in the user's own words and nothing else.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { DoneView, EmailTick, MessageBox, useSender, useVerified } from './parts';
import { sendable } from './rules';
import { FEEDBACK_TEXT as T, KINDS } from './texts';

export interface FeedbackFormProps {
  initialType?: string;
  initialMessage?: string;
  compact?: boolean;
  onSent?: () => void;
}

export function FeedbackForm({ initialType = 'feature', initialMessage = '', compact, onSent }: FeedbackFormProps) {
  const verified = useVerified();
  const [type, setType] = useState(KINDS.some(([k]) => k === initialType) ? initialType : 'feature');
  const [message, setMessage] = useState(initialMessage);
  const [tick, setTick] = useState(true);
  const { sending, done, again, run, errorLine } = useSender();

  if (done) return <DoneView again={T.another} onAgain={again} />;

  const send = () => {
    if (!sendable(message, sending)) return;
    return run(
      () => api.sendFeedback({ type, message: message.trim(), can_email: verified && tick }),
      () => {
        setMessage('');
        onSent?.();
      },
    );
  };

  return (
    <div className="feedback-form">
      <div role="radiogroup" aria-label={T.kindGroup} className="web-segment">
        {KINDS.map(([key, label]) => (
          <label key={key}>
            <input className="kc-check" type="radio" name="feedback-kind" checked={type === key} onChange={() => setType(key)} /> {label}
          </label>
        ))}
      </div>
      <MessageBox label={T.message} value={message} onChange={setMessage} rows={compact ? 4 : 6} placeholder={T.placeholder} />
      <EmailTick verified={verified} checked={tick} onChange={setTick} />
      <p className="settings-detail">{T.onlyTyped}</p>
      <button type="button" className="primary-button" disabled={!sendable(message, sending)} onClick={() => void send()}>
        {sending ? T.sending : T.send}
      </button>
      {errorLine}
    </div>
  );
}
