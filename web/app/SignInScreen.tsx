// Sign-in happens in the user's browser: the page takes a ticket from the backend, opens the login
// page the backend names, and polls the ticket until it hands over a session token.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../core/apiTable';
import { setAuthToken } from '../core/api';
import { openLink } from '../core/bridge';
import { AuthCard, Brand } from './AuthCard';
import { AiNoticeFinePrint } from '../conversation/composer/AiNoticeLine';
import { NOTICE_TEXT_VERSION, rememberNoticeSeenAtSignIn } from '../conversation/composer/consent';
import { type LoginOptions, type TicketView, WAITING_LINE, loginOptions, signInErrorText, ticketView } from './signIn';

const POLL_MS = 2000;
export const SIGNED_IN_EVENT = 'korvi-signed-in';

type Shown = Exclude<TicketView, { state: 'open' }> | null;

export function SignInScreen({ authenticated }: { authenticated: () => void }) {
  const [options, setOptions] = useState<LoginOptions | null>(null);
  const [optionsTried, setOptionsTried] = useState(false);
  const [ticket, setTicket] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown>(null);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const onAuthenticated = useRef(authenticated);
  onAuthenticated.current = authenticated;

  useEffect(() => {
    let live = true;
    api.korviLoginInfo().then(
      (reply) => live && (setOptions(loginOptions(reply)), setOptionsTried(true)),
      () => live && (setOptions(null), setOptionsTried(true)),
    );
    return () => {
      live = false;
    };
  }, []);

  const apply = useCallback((reply: unknown) => {
    const view = ticketView(reply);
    if (view.state === 'open') {
      setAuthToken(view.token);
      setTicket(null);
      setShown(null);
      onAuthenticated.current();
      return;
    }
    setShown(view);
    if (view.state === 'ended') setTicket(null);
  }, []);

  useEffect(() => {
    if (!ticket) return;
    const poll = () => {
      api.korviLoginPoll(ticket).then(apply, () => {});
    };
    const timer = setInterval(poll, POLL_MS);
    window.addEventListener('focus', poll);
    window.addEventListener(SIGNED_IN_EVENT, poll);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', poll);
      window.removeEventListener(SIGNED_IN_EVENT, poll);
    };
  }, [ticket, apply]);

  const logIn = async (provider?: string) => {
    setError('');
    setNote('');
    setShown(null);
    setTicket(null);
    // Only the text shown here counts as seen: a newer one is asked about in the chat.
    rememberNoticeSeenAtSignIn(NOTICE_TEXT_VERSION);
    try {
      const reply = (await api.korviLoginStart(provider)) as { ticket?: unknown; auth_url?: unknown } | null;
      const id = typeof reply?.ticket === 'string' ? reply.ticket : '';
      if (!id) throw new Error('');
      setTicket(id);
      setShown({ state: 'pending', line: WAITING_LINE });
      if (typeof reply?.auth_url === 'string') void openLink(reply.auth_url);
    } catch (err) {
      setTicket(null);
      setShown(null);
      setError(signInErrorText(err));
    }
  };

  const confirm = async (keep: boolean) => {
    if (!ticket) return;
    try {
      const reply = await api.korviLoginConfirm(ticket, keep);
      // Any answer but "open" ends this ticket; "open" ends it too, inside apply.
      setTicket(null);
      apply(reply);
    } catch (err) {
      setError(signInErrorText(err));
    }
  };

  const cancel = () => {
    setTicket(null);
    setShown(null);
  };

  const pending = shown?.state === 'pending';
  const web = (url: string | null, line: string) => () => {
    setNote(line);
    if (url) void openLink(url);
  };

  return (
    <AuthCard testId="korvi-sign-in">
      <Brand />
      <h1 className="auth-title">Log in to Korvi</h1>
      <p className="auth-subtitle">Use your Korvi account. You'll log in on the Korvi page in your browser, then come back here.</p>
      {options?.notice && !shown && (
        <p className="auth-status" role="status" data-testid="signed-out-notice">
          {options.notice}
        </p>
      )}
      {shown?.state === 'confirm' ? (
        <section className="auth-confirm" aria-label="Keep your chats" data-testid="confirm-card">
          <p>{shown.question}</p>
          <div className="auth-actions">
            <button type="button" className="cancel-button" onClick={() => void confirm(false)}>
              No, don't link
            </button>
            <button type="button" className="primary-button" onClick={() => void confirm(true)}>
              Keep them with this account
            </button>
          </div>
        </section>
      ) : (
        <div className="auth-actions auth-stack">
          <button type="button" className="primary-button" data-testid="korvi-log-in" disabled={pending} onClick={() => void logIn()}>
            {pending ? 'Waiting for the browser…' : 'Log in with your Korvi account'}
          </button>
          {options?.google && !pending && (
            <button type="button" className="google-button" data-testid="korvi-log-in-google" onClick={() => void logIn('google')}>
              Continue with Google
            </button>
          )}
          {pending ? (
            <>
              <p className="auth-status" role="status" data-testid="sign-in-waiting">
                {shown.line}
              </p>
              <button type="button" className="cancel-button" onClick={cancel}>
                Cancel
              </button>
            </>
          ) : (
            <div className="auth-links">
              <button
                type="button"
                className="link-button"
                data-testid="korvi-create"
                onClick={web(options?.signupUrl ?? null, 'Create your account on the Korvi website, then come back and log in here.')}
              >
                Create an account
              </button>
              <button
                type="button"
                className="link-button"
                data-testid="forgot-password"
                onClick={web(options?.forgotUrl ?? null, 'Reset it on the Korvi website, then log in here.')}
              >
                Forgot password?
              </button>
            </div>
          )}
        </div>
      )}
      <p className="auth-note" data-testid="auth-note">
        {note}
      </p>
      {shown?.state === 'ended' && (
        <p className="auth-banner stop" role="alert" data-testid="sign-in-stopped">
          {shown.line}
        </p>
      )}
      {error && (
        <p className="auth-banner error" role="alert" data-testid="sign-in-error">
          {error}
        </p>
      )}
      <AiNoticeFinePrint testId="ai-notice-signin" />
      <p className="auth-fine">Having trouble? Contact support.</p>
      <p className="auth-fine" data-testid="offline-line">
        {optionsTried && !options ? 'Connect to the internet and log in with your Korvi account.' : ''}
      </p>
    </AuthCard>
  );
}
