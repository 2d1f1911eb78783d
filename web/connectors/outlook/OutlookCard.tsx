// The Outlook card: work and personal Microsoft accounts signed in through the user's own app
// registration, each with a default choice and a disconnect.

import { KeyRound } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { mailPrivacyLine } from '../google/texts';
import { ManageButton } from '../kit/ManageAccounts';
import { openWebLink, withNotice } from '../kit/notices';
import { accountDisplayName, disabledReason } from '../kit/texts';
import { Steps } from '../sites/SiteForms';
import { OUTLOOK_TEXT as T } from './texts';

export interface ServiceAccount {
  id: string;
  service?: string;
  label?: string;
  nickname?: string | null;
  is_default?: boolean;
}

// The redirect the app registration must name: the local backend's own callback.
const CALLBACK = 'http://127.0.0.1:8000/v1/connect/outlook/callback';
// The browser sign-in takes a while; the list is read again twice rather than polled.
const RELOADS_MS = [15_000, 60_000];

export function OutlookCard({ accounts, onChanged, onError }: { accounts: ServiceAccount[]; onChanged: () => void; onError: (err: unknown) => void }) {
  const [setupOpen, setSetupOpen] = useState(false);
  const [clientId, setClientId] = useState('');
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const signIn = async () => {
    try {
      const r = (await api.outlookStart()) as { auth_url?: string } | null;
      if (!openWebLink(r?.auth_url, (line) => onError(new Error(line)))) return;
      timers.current.forEach(clearTimeout);
      timers.current = RELOADS_MS.map((ms) => setTimeout(onChanged, ms));
    } catch (err) {
      onError(err);
    }
  };
  const saveAndSignIn = async () => {
    try {
      await api.setOutlookClient(clientId.trim());
    } catch (err) {
      onError(err);
      return;
    }
    await signIn();
  };
  const makeDefault = (a: ServiceAccount) => api.serviceAccountDefault(a.id).then(onChanged, onError);
  const disconnect = async (a: ServiceAccount) => {
    await withNotice(api.serviceAccountDisconnect(a.id), T.disconnected, T.couldntDisconnect);
    onChanged();
  };

  return (
    <section className="connector-card site-card">
      <div className="connector-head">
        <strong>{T.head}</strong>
        <StatusPill label={accounts.length ? `${accounts.length} ${accounts.length === 1 ? 'account' : 'accounts'}` : 'Not connected'} tone={accounts.length ? 'ok' : 'muted'} />
      </div>
      <p>{T.description}</p>
      <p className="connector-detail muted">{mailPrivacyLine}</p>
      {accounts.length > 0 && (
        <ManageButton connector="outlook" name="Outlook" onAdd={() => void signIn()} onReconnect={() => void signIn()} approvals={T.approvals} onChanged={onChanged} />
      )}
      {accounts.map((a) => (
        <div key={a.id} className="site-row">
          <strong>{accountDisplayName({ label: a.label, nickname: a.nickname })}</strong>
          {a.is_default && <small className="muted">{T.isDefault}</small>}
          <div className="connector-actions">
            {!a.is_default && (
              <button type="button" className="card-button" onClick={() => void makeDefault(a)}>
                {T.makeDefault}
              </button>
            )}
            <button type="button" className="link-button danger" onClick={() => void disconnect(a)}>
              {T.disconnect}
            </button>
          </div>
        </div>
      ))}
      {!setupOpen ? (
        <button type="button" className="primary-button" onClick={() => setSetupOpen(true)}>
          <KeyRound size={13} aria-hidden="true" /> {accounts.length ? T.addAccount : T.connect}
        </button>
      ) : (
        <div className="site-form">
          <Steps steps={T.steps(CALLBACK)} />
          <label>
            {T.clientId}
            <input className="field" value={clientId} placeholder={T.clientIdPlaceholder} spellCheck={false} autoComplete="off" onChange={(e) => setClientId(e.target.value)} />
          </label>
          <div className="connector-actions">
            <button type="button" className="card-button" disabled={!clientId.trim()} onClick={() => void saveAndSignIn()}>
              {T.saveAndSignIn}
            </button>
            <button type="button" className="primary-button" onClick={() => void signIn()}>
              {T.signIn}
            </button>
          </div>
          <WhyNote when={!clientId.trim()}>{disabledReason('app', T.clientIdWhat)}</WhyNote>
        </div>
      )}
    </section>
  );
}
