// The Google card: the user's own sign-in client (set up once), then any number of Google
// accounts, each signed in for the products the user ticked and able to add more later.

import { AlertTriangle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { ManageButton } from '../kit/ManageAccounts';
import { Steps } from '../sites/SiteForms';
import { openWebLink, plainError } from '../kit/notices';
import { SIGN_IN_WAITS, useSignInWait } from '../kit/signInWait';
import { disabledReason, signInNotFinished } from '../kit/texts';
import { FIRST_TICKS, type GoogleProduct, GoogleProducts, productLine } from './GoogleProducts';
import { GOOGLE_TEXT as T, accountsPill, mailPrivacyLine } from './texts';
import '../sites/sites.css';

export interface GoogleAccount {
  id: string;
  email: string;
  is_default?: boolean;
  status?: string;
  products?: string[];
}

export interface GoogleView {
  configured?: boolean;
  redirect_uri?: string;
  products?: GoogleProduct[];
  accounts?: GoogleAccount[];
}

// What a sign-in waits for: a new account to show up connected, or this account connected with
// every product asked for. Accounts already connected must not end the wait at once.
interface Waiting {
  account: string | null;
  connectedBefore: number;
  products: string[];
}

export function signInDone(view: GoogleView, w: Waiting): boolean {
  const accounts = view.accounts ?? [];
  if (w.account === null) return accounts.filter((a) => a.status === 'connected').length > w.connectedBefore;
  const a = accounts.find((x) => x.id === w.account);
  return a?.status === 'connected' && w.products.every((p) => (a.products ?? []).includes(p));
}

const failure = (err: unknown, fallback: string) => (err instanceof Error ? plainError(err) : fallback);

function ClientSetup({ redirect, onSaved }: { redirect: string; onSaved: (err?: unknown) => void }) {
  const [clientId, setClientId] = useState('');
  const [secret, setSecret] = useState('');
  const off = !clientId.trim() || !secret.trim();
  const save = async () => {
    try {
      await api.setGoogleClient(clientId.trim(), secret.trim());
      setClientId('');
      setSecret('');
      onSaved();
    } catch (err) {
      onSaved(err);
    }
  };
  return (
    <div className="google-setup">
      <p>
        <b>{T.setupLead}</b>
        {T.setupTail}
      </p>
      <Steps steps={T.setupSteps(redirect)} />
      <label>
        {T.clientId}
        <input className="field" value={clientId} placeholder={T.clientIdPlaceholder} spellCheck={false} autoComplete="off" onChange={(e) => setClientId(e.target.value)} />
      </label>
      <label>
        {T.clientSecret}
        <input className="field" type="password" value={secret} placeholder={T.clientSecretPlaceholder} autoComplete="off" onChange={(e) => setSecret(e.target.value)} />
      </label>
      <button type="button" className="primary-button" disabled={off} onClick={() => void save()}>
        {T.saveClient}
      </button>
      <WhyNote when={off}>{disabledReason('app', T.clientFields)}</WhyNote>
    </div>
  );
}

export function GoogleCard() {
  const [view, setView] = useState<GoogleView | null>(null);
  const [ticks, setTicks] = useState(() => new Set(FIRST_TICKS));
  const [addFor, setAddFor] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const confirm = useConfirm();
  const waiting = useRef<Waiting | null>(null);

  const load = useCallback(async () => {
    const v = ((await api.google()) ?? {}) as GoogleView;
    setView(v);
    return v;
  }, []);
  const reload = useCallback(() => {
    load().catch((err) => setError(err instanceof Error ? err.message : T.couldntLoad));
  }, [load]);
  useEffect(() => {
    load().catch(() => {});
  }, [load]);

  const wait = useSignInWait({
    pace: SIGN_IN_WAITS.google,
    check: async () => !!waiting.current && signInDone(await load(), waiting.current),
    onTimeout: () => setError(signInNotFinished),
  });

  if (!view) return null;
  const products = view.products ?? [];
  const accounts = view.accounts ?? [];
  const anyConnected = accounts.some((a) => a.status === 'connected');

  const toggle = (key: string) =>
    setTicks((cur) => {
      const next = new Set(cur);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const signIn = async (wanted: string[], account: string | null) => {
    setError('');
    try {
      const r = (await api.googleConnect(wanted, account)) as { auth_url?: string } | null;
      if (!openWebLink(r?.auth_url, setError)) return;
      waiting.current = { account, connectedBefore: accounts.filter((a) => a.status === 'connected').length, products: wanted };
      wait.start(account ?? 'new');
      setAddFor(null);
    } catch (err) {
      setError(failure(err, T.couldntStart));
    }
  };

  const disconnect = async (a: GoogleAccount) => {
    const yes = await confirm({ title: T.disconnectTitle(a.email), body: T.disconnectBody, confirmLabel: 'Disconnect', danger: true });
    if (!yes) return;
    try {
      await api.googleDisconnect(a.id);
      setError('');
      setNotice(T.disconnected(a.email));
      reload();
    } catch (err) {
      setError(failure(err, T.couldntDisconnect));
    }
  };

  const makeDefault = (a: GoogleAccount) => api.googleMakeDefault(a.id).then(reload, (err) => setError(failure(err, T.couldntSave)));
  const ticked = [...ticks].filter((k) => products.some((p) => p.key === k));

  return (
    <section className="connector-card google-card">
      <div className="connector-head">
        <strong>{T.head}</strong>
        <StatusPill label={accounts.length ? accountsPill(accounts.length) : T.notConnected} tone={anyConnected ? 'ok' : 'muted'} />
      </div>
      <p>{T.description}</p>
      <p className="connector-detail muted">{mailPrivacyLine}</p>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      {notice && (
        <p className="connector-detail muted" role="status" data-testid="connector-notice">
          {notice}
        </p>
      )}
      {!view.configured ? (
        <ClientSetup redirect={view.redirect_uri ?? ''} onSaved={(err) => (err ? setError(failure(err, T.couldntSave)) : reload())} />
      ) : (
        <>
          {accounts.length > 0 && <ManageButton connector="google" name="Google" approvals={T.approvals} onChanged={reload} />}
          {accounts.map((a) => {
            const granted = a.products ?? [];
            const missing = ticked.filter((k) => !granted.includes(k));
            return (
              <div key={a.id} className={`google-account ${a.status ?? ''}`}>
                <strong>{a.email}</strong>
                {a.is_default && <small className="muted">{T.isDefault}</small>}
                {a.status === 'needs_reconnect' && (
                  <span className="status-pill tone-warn">
                    <AlertTriangle size={12} aria-hidden="true" />
                    {T.expired}
                  </span>
                )}
                <small className="muted">{productLine(granted, products)}</small>
                <div className="connector-actions">
                  {a.status === 'needs_reconnect' && (
                    <button type="button" className="primary-button" onClick={() => void signIn(granted, a.id)}>
                      {T.reconnect}
                    </button>
                  )}
                  <button type="button" className="card-button" aria-expanded={addFor === a.id} onClick={() => setAddFor(addFor === a.id ? null : a.id)}>
                    {T.addProducts}
                  </button>
                  {!a.is_default && (
                    <button type="button" className="card-button" onClick={() => void makeDefault(a)}>
                      {T.makeDefault}
                    </button>
                  )}
                  <button type="button" className="link-button danger" onClick={() => void disconnect(a)}>
                    {T.disconnect}
                  </button>
                </div>
                {addFor === a.id && (
                  <div className="google-add">
                    <GoogleProducts products={products} ticks={ticks} granted={granted} onToggle={toggle} />
                    <button type="button" className="primary-button" disabled={!missing.length} onClick={() => void signIn(missing, a.id)}>
                      {T.continueInBrowser}
                    </button>
                    <WhyNote when={!missing.length}>{disabledReason('choice', T.newProducts)}</WhyNote>
                  </div>
                )}
              </div>
            );
          })}
          <div className="google-new">
            <p>
              <b>{accounts.length ? T.connectAnother : T.connectFirst}</b>
              {T.connectTail}
            </p>
            <GoogleProducts products={products} ticks={ticks} onToggle={toggle} />
            <button type="button" className="primary-button" disabled={!ticked.length} onClick={() => void signIn(ticked, null)}>
              {T.connect}
            </button>
            <WhyNote when={!ticked.length}>{disabledReason('choice', T.oneService)}</WhyNote>
          </div>
        </>
      )}
      {wait.waitingFor && (
        <p className="connector-detail muted" role="status">
          {T.waiting}
        </p>
      )}
    </section>
  );
}
