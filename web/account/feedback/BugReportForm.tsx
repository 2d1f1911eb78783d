// A bug report: what happened, what was expected, how bad, and, only when the user switches them
// on, the technical details, shown in full before anything is sent.

import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { bugReportContext, recentErrorCodes, releaseScreenSnapshot, screenForReport, snapshotScreen } from '../../core/usage';
import { DoneView, EmailTick, MessageBox, useSender, useVerified } from './parts';
import { sendable } from './rules';
import { FEEDBACK_TEXT as T, LIMIT, SEVERITIES } from './texts';

export interface BugReportFormProps {
  initialMessage?: string;
  compact?: boolean;
  onSent?: () => void;
}

type Details = { state: 'off' } | { state: 'loading' } | { state: 'ready'; record: Record<string, unknown> } | { state: 'failed'; error: string };

export function BugReportForm({ initialMessage = '', compact, onSent }: BugReportFormProps) {
  const verified = useVerified();
  const [message, setMessage] = useState(initialMessage);
  const [expected, setExpected] = useState('');
  const [severity, setSeverity] = useState('');
  const [tick, setTick] = useState(true);
  const [details, setDetails] = useState<Details>({ state: 'off' });
  const { sending, done, again, run, errorLine } = useSender();
  // Each switch-on gets a number; an answer for an older one (switched off since) is dropped.
  const asked = useRef(0);

  // The screen the report names stays the one the user came from while the form is open.
  useEffect(() => {
    snapshotScreen();
    return () => releaseScreenSnapshot();
  }, []);

  const switchDetails = (on: boolean) => {
    const ask = ++asked.current;
    if (!on) return setDetails({ state: 'off' });
    setDetails({ state: 'loading' });
    api.bugContext<{ diagnostics?: Record<string, unknown> }>(screenForReport(), recentErrorCodes()).then(
      (r) => ask === asked.current && setDetails({ state: 'ready', record: r?.diagnostics ?? {} }),
      (e) => ask === asked.current && setDetails({ state: 'failed', error: errorText(e) }),
    );
  };

  if (done) return <DoneView again={T.reportAnother} onAgain={again} />;

  const detailsReady = details.state === 'off' || details.state === 'ready';
  const canSend = sendable(message, sending) && expected.length <= LIMIT && detailsReady;

  const send = () => {
    if (!canSend) return;
    return run(
      () =>
        api.sendFeedback({
          type: 'bug',
          message: message.trim(),
          expected: expected.trim(),
          severity,
          can_email: verified && tick,
          ...(details.state === 'ready' ? { diagnostics: details.record } : {}),
        }),
      () => {
        setMessage('');
        setExpected('');
        setSeverity('');
        asked.current++;
        setDetails({ state: 'off' });
        releaseScreenSnapshot();
        onSent?.();
      },
    );
  };

  return (
    <div className="feedback-form">
      <MessageBox label={T.happened} value={message} onChange={setMessage} rows={compact ? 4 : 5} placeholder={T.happenedPlaceholder} />
      <MessageBox label={T.expected} hint={T.optional} value={expected} onChange={setExpected} rows={2} />
      <div role="radiogroup" aria-label={T.howBad} className="web-segment">
        <span>
          {T.howBad} <span className="settings-detail">{T.optional}</span>
        </span>
        {SEVERITIES.map(([key, label]) => (
          <label key={key}>
            <input className="kc-check" type="radio" name="bug-severity" checked={severity === key} onChange={() => {}} onClick={() => setSeverity((s) => (s === key ? '' : key))} /> {label}
          </label>
        ))}
      </div>
      <EmailTick verified={verified} checked={tick} onChange={setTick} />
      <div className="settings-row">
        <span>{T.details}</span>
        <Switch checked={details.state !== 'off'} onChange={switchDetails} label={T.details} />
      </div>
      {details.state === 'off' ? (
        <p className="settings-detail">{T.withoutDetails}</p>
      ) : (
        <section role="region" aria-label={T.detailsRegion} className="bug-details">
          <p className="settings-detail">{T.exactly}</p>
          {details.state === 'loading' && <p aria-busy="true">{T.gettingDetails}</p>}
          {details.state === 'failed' && (
            <p className="web-error" role="alert">
              {details.error}
            </p>
          )}
          {details.state === 'ready' && (
            <dl>
              {bugReportContext(details.record).map((row) => (
                <div key={row.label}>
                  <dt>{row.label}</dt>
                  <dd>{row.value}</dd>
                </div>
              ))}
            </dl>
          )}
        </section>
      )}
      <button type="button" className="primary-button" disabled={!canSend} onClick={() => void send()}>
        {sending ? T.sending : T.send}
      </button>
      {errorLine}
    </div>
  );
}
