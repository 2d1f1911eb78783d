// "Share this reply as a link": the check for personal details, the question and the expiry, then
// the link with a way to stop sharing it.

import { type ReactNode, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { copyText } from '../../core/bridge';
import { track } from '../../core/usage';
import { type Expiry, ExpiryChoice, ShareFrame } from './ShareFrame';
import { expiryText } from './sharing';
import { type ReplyCheck, quotedQuestion, readReplyCheck, replyWarnings } from './replyShare';

interface Made {
  id: string;
  url: string;
  expiresAt: unknown;
  copied: boolean;
}

const EXPLANATION =
  'Anyone with the link can read this one reply. The page is hidden from search engines and lives on Korvi Cloud until you stop sharing.';

export function ShareReplyDialog({ messageId, onClose }: { messageId: string; onClose: () => void }) {
  const [check, setCheck] = useState<ReplyCheck | null>(null);
  const [error, setError] = useState('');
  const [withQuestion, setWithQuestion] = useState(true);
  const [expiry, setExpiry] = useState<Expiry>(null);
  const [busy, setBusy] = useState(false);
  const [made, setMade] = useState<Made | null>(null);

  useEffect(() => {
    let live = true;
    api.shareCheck(messageId).then(
      (r) => live && setCheck(readReplyCheck(r)),
      (err: unknown) => live && setError(errorText(err)),
    );
    return () => {
      live = false;
    };
  }, [messageId]);

  const warnings = check ? replyWarnings(check, withQuestion) : [];

  const create = async () => {
    setBusy(true);
    setError('');
    try {
      const r = (await api.shareLink(messageId, { include_question: withQuestion && !!check?.question, expires_days: expiry, confirmed: warnings.length > 0 })) as {
        id?: unknown;
        url?: unknown;
        expires_at?: unknown;
      } | null;
      const url = typeof r?.url === 'string' ? r.url : '';
      const copied = url !== '' && (await copyText(url));
      track('reply.shared', { method: 'link' });
      setMade({ id: typeof r?.id === 'string' ? r.id : '', url, expiresAt: r?.expires_at, copied });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const stop = async () => {
    if (!made) return;
    setBusy(true);
    setError('');
    try {
      await api.stopSharing(made.id);
      onClose();
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };

  const errorLine = error && (
    <p className="memory-error" role="alert">
      {error}
    </p>
  );

  const body = () => {
    if (made)
      return (
        <>
          <p role="status">
            {made.copied ? 'Link copied.' : 'Link made.'} <span className="muted">{expiryText(made.expiresAt)}</span>
          </p>
          <input className="field share-url" aria-label="The link" readOnly value={made.url} onFocus={(e) => e.currentTarget.select()} />
          {errorLine}
          <div className="modal-actions">
            <button className="kc-btn kc-dark" type="button" onClick={() => void copyText(made.url).then((ok) => setMade({ ...made, copied: ok }))}>
              Copy again
            </button>
            <button type="button" className="danger-button" disabled={busy} onClick={() => void stop()}>
              Stop sharing
            </button>
            <button type="button" className="primary-button" onClick={onClose}>
              Done
            </button>
          </div>
        </>
      );
    const closeOnly = (line: ReactNode) => (
      <>
        {line}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Close
          </button>
        </div>
      </>
    );
    if (!check) return error ? closeOnly(errorLine) : <p aria-busy="true">Checking the reply…</p>;
    if (check.private) return closeOnly(<p>{check.message}</p>);
    return (
      <>
        <p className="muted">{EXPLANATION}</p>
        {check.question && (
          <label className="share-option">
            <input className="kc-check" type="checkbox" checked={withQuestion} onChange={(e) => setWithQuestion(e.currentTarget.checked)} /> Show the question above the reply
            <span className="muted"> {quotedQuestion(check.question)}</span>
          </label>
        )}
        <ExpiryChoice value={expiry} onChange={setExpiry} />
        {warnings.length > 0 && (
          <div className="share-warning" role="alert">
            This could share personal details:
            <ul>
              {warnings.map((w) => (
                <li key={w}>{w}</li>
              ))}
            </ul>
          </div>
        )}
        {errorLine}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary-button" disabled={busy} onClick={() => void create()}>
            {warnings.length > 0 ? 'Share anyway' : 'Create link'}
          </button>
        </div>
      </>
    );
  };

  return (
    <ShareFrame title="Share this reply as a link" onClose={onClose}>
      {body()}
    </ShareFrame>
  );
}
