// The Security tab: where the cloud account is signed in, changing its password and a reset link.

import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { PasswordField } from './PasswordField';
import { lastUsedText, passwordChangeProblem, passwordChangedSentence, type Place, shortDate, signedOutSentence, sortPlaces } from './rules';
import { SECURITY_TEXT as T } from './texts';

interface Places {
  signed_in?: boolean;
  places?: Place[];
  web_unavailable?: boolean;
}

const placeLabel = (p: Place) => p.label || (p.kind === 'mac' ? T.desktopApp : T.browser);

function Lines({ status, error }: { status: string; error: string }) {
  return (
    <>
      {status && <p role="status">{status}</p>}
      {error && (
        <p className="web-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

function PasswordChange({ onChanged }: { onChanged: () => void }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [again, setAgain] = useState('');
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const filled = !!current && !!next && !!again;

  const change = async () => {
    setStatus('');
    const problem = passwordChangeProblem(current, next, again);
    setError(problem ?? '');
    if (problem) return;
    setBusy(true);
    try {
      const r = await api.securityPassword<{ signed_out_elsewhere?: number; web_reached?: boolean }>(current, next);
      setCurrent('');
      setNext('');
      setAgain('');
      setStatus(passwordChangedSentence(Number(r?.signed_out_elsewhere ?? 0)) + (r?.web_reached === false ? ` ${T.webUnavailable}` : ''));
      onChanged();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="settings-subpanel" aria-label={T.changeTitle}>
      <h4>{T.changeTitle}</h4>
      <p className="settings-detail">{T.changeIntro}</p>
      <PasswordField label={T.current} value={current} onChange={setCurrent} autoComplete="current-password" />
      <PasswordField label={T.next} value={next} onChange={setNext} autoComplete="new-password" />
      <PasswordField label={T.again} value={again} onChange={setAgain} autoComplete="new-password" />
      <p className="settings-detail">{T.rule}</p>
      <button type="button" className="primary-button" disabled={busy || !filled} onClick={() => void change()}>
        {busy ? T.changing : T.change}
      </button>
      {!filled && <p className="settings-detail">{T.fillAll}</p>}
      <Lines status={status} error={error} />
    </section>
  );
}

function ResetLink() {
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const send = async () => {
    setBusy(true);
    setStatus('');
    setError('');
    try {
      const r = await api.securityResetEmail<{ email?: string }>();
      setStatus(r?.email === 'off' ? T.resetOff : T.resetSent);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="settings-subpanel">
      <strong>{T.forgot}</strong>{' '}
      <button type="button" className="link-button" disabled={busy} onClick={() => void send()}>
        {busy ? T.sending : T.resetLink}
      </button>
      <Lines status={status} error={error} />
    </div>
  );
}

export function SecurityPanel() {
  const confirm = useConfirm();
  const [data, setData] = useState<Places | null>(null);
  const [loadError, setLoadError] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    try {
      setData(await api.securityPlaces<Places>());
      setLoadError('');
    } catch (e) {
      setLoadError(errorText(e));
    }
  }, []);
  useEffect(() => void load(), [load]);

  if (!data)
    return (
      <section className="security-panel">
        {loadError ? (
          <>
            <p className="web-error" role="alert">
              {loadError}
            </p>
            <button type="button" className="secondary-button" onClick={() => void load()}>
              {T.tryAgain}
            </button>
          </>
        ) : (
          <p className="settings-copy" aria-busy="true">
            <span className="spinner" aria-hidden="true" /> {T.loading}
          </p>
        )}
      </section>
    );

  if (data.signed_in === false)
    return (
      <section className="security-panel">
        <strong>{T.notSignedIn}</strong>
        <p className="settings-detail">{T.notSignedInDetail}</p>
      </section>
    );

  const places = sortPlaces(data.places ?? []);
  const others = places.filter((p) => !p.current);

  const run = async (id: string, call: () => Promise<string>) => {
    setBusy(id);
    setStatus('');
    setError('');
    try {
      setStatus(await call());
      await load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const revoke = (p: Place) =>
    run(p.id, async () => {
      await api.securityRevoke(p.id);
      return T.placeOut;
    });
  const revokeOthers = async () => {
    if (!(await confirm({ title: T.othersTitle, body: T.othersBody, confirmLabel: T.signOutOthers }))) return;
    await run('others', async () => {
      const r = await api.securityRevokeOthers<{ signed_out?: number; web_reached?: boolean }>();
      return signedOutSentence(Number(r?.signed_out ?? 0)) + (r?.web_reached === false ? ` ${T.webUnavailable}` : '');
    });
  };

  return (
    <section className="security-panel">
      <h4>{T.where}</h4>
      <p className="settings-detail">{T.whereIntro}</p>
      <ul className="security-places">
        {places.map((p) => (
          <li key={p.id}>
            <strong>{placeLabel(p)}</strong>
            {p.current && <span className="pill">{T.thisDevice}</span>}
            <div className="settings-detail">{[`Signed in ${shortDate(p.created_at)}`, lastUsedText(p.last_seen_at)].join(' · ')}</div>
            {!p.current && (
              <button type="button" className="secondary-button" aria-label={`Sign out ${placeLabel(p)}`} disabled={busy !== null} onClick={() => void revoke(p)}>
                {busy === p.id ? T.signingOut : T.signOut}
              </button>
            )}
          </li>
        ))}
      </ul>
      {others.length === 0 && <p className="settings-detail">{T.nowhereElse}</p>}
      {data.web_unavailable && <p className="settings-detail">{T.webUnavailable}</p>}
      <button type="button" className="secondary-button" disabled={busy !== null || others.length === 0} onClick={() => void revokeOthers()}>
        {T.signOutOthers}
      </button>
      {others.length === 0 && <p className="settings-detail">{T.noOthers}</p>}
      <Lines status={status} error={error} />
      <PasswordChange onChanged={() => void load()} />
      <ResetLink />
    </section>
  );
}
