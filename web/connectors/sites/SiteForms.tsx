// The forms that connect a WordPress site by its Application Password and a Shopify store by a
// Dev Dashboard app or an older access token. Secrets are cleared only once the site is connected.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';
import { shopAddress, siteAddress } from './address';
import { SITES_TEXT as T } from './texts';

export interface SiteFormProps {
  onDone: () => void;
  onError: (err: unknown) => void;
}

function useSend({ onDone, onError }: SiteFormProps) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const send = async (call: () => Promise<unknown>, clear: () => void) => {
    setBusy(true);
    try {
      await call();
      clear();
      setOpen(false);
      onDone();
    } catch (err) {
      onError(err);
    } finally {
      setBusy(false);
    }
  };
  return { open, setOpen, busy, send };
}

/** Set-up steps as a numbered list. */
export function Steps({ steps }: { steps: string[] }) {
  return (
    <ol>
      {steps.map((s) => (
        <li key={s}>{s}</li>
      ))}
    </ol>
  );
}

function Footer({ off, busy, why, onSave, onCancel }: { off: boolean; busy: boolean; why: string | null; onSave: () => void; onCancel: () => void }) {
  return (
    <>
      <div className="connector-actions">
        <button type="button" className="primary-button" disabled={off} onClick={onSave}>
          {busy ? T.checking : T.save}
        </button>
        <button type="button" className="link-button" onClick={onCancel}>
          {T.cancel}
        </button>
      </div>
      <WhyNote when={!busy && !!why}>{why}</WhyNote>
    </>
  );
}

export function WordPressForm(props: SiteFormProps) {
  const { open, setOpen, busy, send } = useSend(props);
  const [typed, setTyped] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  if (!open) {
    return (
      <button type="button" className="primary-button" onClick={() => setOpen(true)}>
        {T.wordpress.open}
      </button>
    );
  }
  const url = siteAddress(typed);
  const missing = !url || !username.trim() || !password;
  return (
    <div className="site-form">
      <Steps steps={T.wpSteps} />
      <label>
        {T.siteAddress}
        <input className="field" value={typed} placeholder={T.sitePlaceholder} spellCheck={false} onChange={(e) => setTyped(e.target.value)} />
      </label>
      {typed.trim() && !url && (
        <p className="connector-detail bad" role="alert">
          {T.httpsOnly}
        </p>
      )}
      <label>
        {T.wpUsername}
        <input className="field" value={username} autoComplete="off" spellCheck={false} onChange={(e) => setUsername(e.target.value)} />
      </label>
      <label>
        {T.appPassword}
        <input className="field" type="password" autoComplete="off" value={password} placeholder={T.appPasswordPlaceholder} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <Footer
        off={busy || missing}
        busy={busy}
        why={missing ? disabledReason('fields', T.wpFields) : null}
        onSave={() => url && void send(() => api.connectWordPress(url, username.trim(), password), () => setPassword(''))}
        onCancel={() => setOpen(false)}
      />
    </div>
  );
}

export function ShopifyForm(props: SiteFormProps) {
  const { open, setOpen, busy, send } = useSend(props);
  const [typed, setTyped] = useState('');
  const [clientId, setClientId] = useState('');
  const [secret, setSecret] = useState('');
  const [token, setToken] = useState('');
  const [byToken, setByToken] = useState(false);
  if (!open) {
    return (
      <button type="button" className="primary-button" onClick={() => setOpen(true)}>
        {T.shopify.open}
      </button>
    );
  }
  const shop = shopAddress(typed);
  const missing = !shop || (byToken ? !token.trim() : !clientId.trim() || !secret.trim());
  const record = byToken ? { shop, access_token: token.trim() } : { shop, client_id: clientId.trim(), client_secret: secret.trim() };
  const clear = () => {
    setSecret('');
    setToken('');
  };
  return (
    <div className="site-form">
      <Steps steps={T.shopSteps} />
      <label>
        {T.storeAddress}
        <input className="field" value={typed} placeholder={T.storePlaceholder} spellCheck={false} onChange={(e) => setTyped(e.target.value)} />
      </label>
      {byToken ? (
        <label>
          {T.accessToken}
          <input className="field" type="password" autoComplete="off" value={token} placeholder={T.tokenPlaceholder} onChange={(e) => setToken(e.target.value)} />
        </label>
      ) : (
        <>
          <label>
            {T.clientId}
            <input className="field" value={clientId} autoComplete="off" spellCheck={false} onChange={(e) => setClientId(e.target.value)} />
          </label>
          <label>
            {T.clientSecret}
            <input className="field" type="password" autoComplete="off" value={secret} onChange={(e) => setSecret(e.target.value)} />
          </label>
        </>
      )}
      <button type="button" className="link-button" onClick={() => setByToken((v) => !v)}>
        {byToken ? T.useApp : T.useToken}
      </button>
      <Footer
        off={busy || missing}
        busy={busy}
        why={missing ? disabledReason('fields', byToken ? T.shopTokenFields : T.shopAppFields) : null}
        onSave={() => void send(() => api.connectShopify(record), clear)}
        onCancel={() => setOpen(false)}
      />
    </div>
  );
}
