// Pieces both forms use: the message box with its counter, the e-mail tick and the done view.

import { useEffect, useId, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { counterText } from './rules';
import { BOX_LIMIT, FEEDBACK_TEXT as T } from './texts';

export function MessageBox(props: { label: string; value: string; onChange: (v: string) => void; rows: number; placeholder?: string; hint?: string }) {
  const id = useId();
  const counter = counterText(props.value);
  return (
    <div className="feedback-box">
      <label htmlFor={id}>
        {props.label}
        {props.hint && <span className="settings-detail"> {props.hint}</span>}
      </label>
      <textarea
        className="field"
        id={id}
        rows={props.rows}
        maxLength={BOX_LIMIT}
        placeholder={props.placeholder}
        value={props.value}
        aria-describedby={`${id}-count`}
        onChange={(e) => props.onChange(e.target.value.slice(0, BOX_LIMIT))}
      />
      <span id={`${id}-count`} className={counter.over ? 'feedback-counter web-error' : 'feedback-counter'} role={counter.over ? 'alert' : undefined}>
        {counter.text}
      </span>
    </div>
  );
}

/** Whether the account's address is verified (the tick is offered only then). */
export function useVerified(): boolean {
  const [verified, setVerified] = useState(false);
  useEffect(() => {
    let live = true;
    api.emailPrefs<{ verified?: boolean }>().then(
      (p) => live && setVerified(p?.verified === true),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return verified;
}

export function EmailTick({ verified, checked, onChange }: { verified: boolean; checked: boolean; onChange: (v: boolean) => void }) {
  if (!verified) return null;
  return (
    <label className="feedback-tick">
      <input className="kc-check" type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {T.canEmail}
    </label>
  );
}

export function DoneView({ again, onAgain }: { again: string; onAgain: () => void }) {
  return (
    <div className="feedback-done" role="status">
      <strong>{T.thanks}</strong>
      <p className="settings-detail">{T.follow}</p>
      <button type="button" className="secondary-button" onClick={onAgain}>
        {again}
      </button>
    </div>
  );
}

/** One send at a time: the busy flag, the failure line, and the done view after success. */
export function useSender() {
  const [sending, setSending] = useState(false);
  const [done, setDone] = useState(false);
  const [error, setError] = useState('');
  const run = async (send: () => Promise<unknown>, after: () => void) => {
    setSending(true);
    setError('');
    try {
      await send();
      after();
      setDone(true);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSending(false);
    }
  };
  const errorLine = error && (
    <p className="web-error" role="alert">
      {error}
    </p>
  );
  return { sending, done, again: () => setDone(false), run, errorLine };
}
