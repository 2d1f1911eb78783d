// The Account tab's cloud account: browser sign-in and its wait, and, once signed in, who is
// signed in with the panels that belong to the account.

import { type ReactNode, useCallback, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { useConfirm } from '../../core/confirm';
import { profilePhoto } from '../../core/storesPhoto';
import { EmailPreferencesPanel } from './EmailPreferencesPanel';
import { avatarLetter } from './rules';
import { SigninMethodsPanel } from './SigninMethodsPanel';
import { type AccountRecord, SIGNED_IN_EVENT, SIGNIN_STARTED_EVENT, waitForSignIn } from './signInWait';
import { ACCOUNT_TEXT as T } from './texts';
import './account.css';

export interface CloudAccountPanelProps {
  onChanged?: () => void;
  /** The chat-import entry, drawn between the sign-in methods and the e-mail choices. */
  importEntry?: (signedIn: boolean) => ReactNode;
  /** What the signed-in panel ends with (feedback and bug reports). */
  signedInExtras?: ReactNode;
}

function GoogleMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9.1 3.6l6.8-6.8C35.8 2.4 30.3 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.9 6.1C12.5 13.6 17.8 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 6.9l7.4 5.7c4.3-4 6.9-9.9 6.9-17.1z" />
      <path fill="#FBBC05" d="M10.6 28.6c-.5-1.4-.8-2.9-.8-4.6s.3-3.2.8-4.6l-7.9-6.1C1 16.6 0 20.2 0 24s1 7.4 2.7 10.7l7.9-6.1z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.4-5.7c-2.1 1.4-4.8 2.3-8.5 2.3-6.2 0-11.5-4.1-13.4-9.9l-7.9 6.1C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

/** Asks for a sign-in address, opens it and tells the panel to wait. */
export async function startBrowserSignIn(provider?: 'google'): Promise<void> {
  const r = await api.accountSignIn<{ auth_url?: string }>(provider);
  if (typeof r?.auth_url !== 'string') throw new Error("That didn't work. Try again.");
  await openLink(r.auth_url);
  window.dispatchEvent(new Event(SIGNIN_STARTED_EVENT));
}

export function CloudAccountPanel({ onChanged, importEntry, signedInExtras }: CloudAccountPanelProps) {
  const confirm = useConfirm();
  const [account, setAccount] = useState<AccountRecord | null>(null);
  const [loadError, setLoadError] = useState('');
  const [error, setError] = useState('');
  const [waiting, setWaiting] = useState(false);
  const [google, setGoogle] = useState(false);

  useEffect(() => {
    let live = true;
    const read = () =>
      api.account<AccountRecord>().then(
        (a) => live && setAccount(a),
        (e) => live && setLoadError(errorText(e)),
      );
    void read();
    // The shell reports a sign-in finished in the browser; the account is read again at once.
    window.addEventListener(SIGNED_IN_EVENT, read);
    api.accountAuthOptions<{ google?: boolean }>().then(
      (o) => live && setGoogle(o?.google === true),
      () => {},
    );
    return () => {
      live = false;
      window.removeEventListener(SIGNED_IN_EVENT, read);
    };
  }, []);

  // Any sign-in started in this window, here or elsewhere, starts the wait.
  useEffect(() => {
    const onStarted = () => {
      setError('');
      setWaiting(true);
    };
    window.addEventListener(SIGNIN_STARTED_EVENT, onStarted);
    return () => window.removeEventListener(SIGNIN_STARTED_EVENT, onStarted);
  }, []);

  useEffect(() => {
    if (!waiting) return;
    return waitForSignIn(
      () => api.account<AccountRecord>(),
      ({ account: a, problem }) => {
        setWaiting(false);
        if (a) {
          setAccount(a);
          onChanged?.();
        } else setError(problem ?? '');
      },
    );
  }, [waiting, onChanged]);

  const signIn = useCallback(async (provider?: 'google') => {
    setError('');
    try {
      await startBrowserSignIn(provider);
    } catch (e) {
      setError(errorText(e));
    }
  }, []);

  const act = async (call: () => Promise<AccountRecord>) => {
    setError('');
    try {
      setAccount(await call());
      onChanged?.();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const signOut = async () => {
    const yes = await confirm({ title: T.signOutTitle, body: T.signOutBody, confirmLabel: T.signOut, danger: false });
    if (!yes) return;
    await act(() => api.accountSignOut<AccountRecord>());
    // A photo kept with the account is no longer this computer's to show.
    profilePhoto().clear();
    void profilePhoto().refresh(api);
  };

  if (!account)
    return (
      <section className="account-panel">
        <p className="settings-copy" role={loadError ? 'alert' : undefined} aria-busy={!loadError}>
          {loadError || T.loading}
        </p>
      </section>
    );

  const errorLine = error && (
    <p className="web-error" role="alert">
      {error}
    </p>
  );

  if (account.signed_in !== true)
    return (
      <section className="account-panel">
        <p className="settings-copy">{T.browserNote}</p>
        {account.needs_signin && (
          <p className="web-error" role="alert">
            {T.needsSignin}
          </p>
        )}
        <div className="account-actions">
          <button type="button" className="primary-button" disabled={waiting} onClick={() => void signIn()}>
            {waiting ? T.waitingBrowser : T.signInBrowser}
          </button>
          {google && !waiting && (
            <button type="button" className="google-button" onClick={() => void signIn('google')}>
              <GoogleMark /> {T.google}
            </button>
          )}
          {waiting && (
            <button type="button" className="secondary-button" onClick={() => setWaiting(false)}>
              {T.cancel}
            </button>
          )}
        </div>
        {waiting && <p className="settings-detail">{T.finishInBrowser}</p>}
        {importEntry?.(false)}
        {errorLine}
      </section>
    );

  return (
    <section className="account-panel">
      <div className="account-card">
        <span className="account-avatar" aria-hidden="true">
          {avatarLetter(account.name, account.email)}
        </span>
        <div>
          <strong>{account.email}</strong>
          {account.name && <div className="settings-detail">{account.name}</div>}
          {account.session_label && <div className="settings-detail">{account.session_label}</div>}
        </div>
      </div>
      <div className="account-actions">
        <button type="button" className="secondary-button" onClick={() => account.manage_url && void openLink(account.manage_url)}>
          {T.manage}
        </button>
        <button type="button" className="secondary-button" onClick={() => void act(() => api.accountRefresh<AccountRecord>())}>
          {T.checkNow}
        </button>
        <button type="button" className="secondary-button" onClick={() => void signOut()}>
          {T.signOut}
        </button>
      </div>
      <SigninMethodsPanel />
      {importEntry?.(true)}
      <EmailPreferencesPanel />
      {signedInExtras}
      {errorLine}
    </section>
  );
}
