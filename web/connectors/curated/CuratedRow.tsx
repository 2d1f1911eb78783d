// One hand-picked service: what it reads and may change, and its sign-in, its API key, or either.

import { Link2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { connectionStatusWords, wordFor } from '../catalog/types';
import { CUSTOM_TEXT, plainHttpHost } from '../custom/texts';
import { ManageButton } from '../kit/ManageAccounts';
import { openWebLink } from '../kit/notices';
import { disabledReason } from '../kit/texts';

export interface Curated {
  id: string;
  name: string;
  group?: string;
  status?: string;
  auth?: string;
  description?: string;
  needs?: string | null;
  link?: string | null;
  detail?: string | null;
  can_read?: string[];
  can_change?: string[];
  tools?: number | null;
  mapping?: string | null;
  setup?: string[];
  sandbox?: boolean;
  key_label?: string | null;
}

export interface CuratedRowProps {
  row: Curated;
  onChanged: () => void;
  onError: (err: unknown) => void;
  onDisconnect: () => void;
}

export function CuratedRow({ row, onChanged, onError, onDisconnect }: CuratedRowProps) {
  const [key, setKey] = useState('');
  const [url, setUrl] = useState('');
  const [sandbox, setSandbox] = useState(false);
  const [keyShown, setKeyShown] = useState(row.auth === 'api_key');
  const confirm = useConfirm();
  const [label, tone] = wordFor(connectionStatusWords, row.status);
  const canSignIn = row.auth !== 'api_key';
  const canKey = row.auth !== 'oauth';
  const n8n = row.id === 'n8n';
  const connected = row.status === 'connected';
  const keyLabel = row.key_label || 'API key';
  const extra = () => (n8n ? { sandbox, url } : { sandbox });

  const act = async (action: () => Promise<unknown>) => {
    try {
      await action();
      onChanged();
    } catch (err) {
      onError(err);
    }
  };
  const signIn = () =>
    act(async () => {
      const r = (await api.curatedConnect(row.id, extra())) as { auth_url?: string } | null;
      if (r?.auth_url) openWebLink(r.auth_url);
    });
  // The key goes on to the n8n server; over plain http to another computer it could be read on the way.
  const clearHost = n8n ? plainHttpHost(url) : null;
  const saveKey = async () => {
    if (clearHost && !(await confirm({ title: CUSTOM_TEXT.plainHttpTitle, body: CUSTOM_TEXT.plainHttpBody(clearHost), confirmLabel: CUSTOM_TEXT.plainHttpConfirm, danger: true })))
      return;
    await act(async () => {
      await api.curatedApiKey(row.id, key.trim(), extra());
      setKey('');
    });
  };
  const keyOff = !key.trim() || (n8n && !url.trim());

  return (
    <section className="connector-card site-card">
      <div className="connector-head">
        <strong>{row.name}</strong>
        <StatusPill label={label} tone={tone} />
      </div>
      {row.description && <p>{row.description}</p>}
      {!connected && row.needs && (
        <p className="connector-detail">
          Needs: {row.needs}
          {row.link && (
            <>
              {' · '}
              <button type="button" className="link-button" onClick={() => openWebLink(row.link)}>
                See plans
              </button>
            </>
          )}
        </p>
      )}
      {row.detail && <p className={row.status === 'error' ? 'connector-detail bad' : 'connector-detail'}>{row.detail}</p>}
      <p className="connector-detail">Can read: {(row.can_read ?? []).join(', ')}</p>
      <p className="connector-detail">Asks first: {(row.can_change ?? []).length ? (row.can_change ?? []).join(', ') : 'Nothing: read-only'}</p>
      {connected ? (
        <div className="connector-actions">
          <span className="muted">
            {`${row.tools ?? 0} tools`}
            {row.mapping && ` · pick each project's ${row.mapping} with the store button`}
          </span>
          <ManageButton
            connector={row.id}
            name={row.name}
            single={{
              label: `${row.name} (signed in)`,
              onReconnect: canSignIn ? () => void signIn() : undefined,
              onDisconnect: () => void act(() => api.curatedDisconnect(row.id)),
            }}
            approvals={(row.can_change ?? []).length ? `Asks first: ${(row.can_change ?? []).join('; ')}.` : 'Read-only: nothing here changes anything.'}
          />
          <button type="button" className="link-button danger" onClick={onDisconnect}>
            {' Disconnect'}
          </button>
        </div>
      ) : (
        <div className="site-form">
          {(row.setup ?? []).length > 0 && (
            <ol>
              {row.setup?.map((s) => (
                <li key={s}>{s}</li>
              ))}
            </ol>
          )}
          {n8n && (
            <label>
              n8n address
              <input className="field" value={url} placeholder="https://n8n.example.com" spellCheck={false} onChange={(e) => setUrl(e.target.value)} />
            </label>
          )}
          {clearHost && <p className="connector-detail warn">{CUSTOM_TEXT.plainHttpNote}</p>}
          {row.sandbox && (
            <label className="radio-row">
              <input className="kc-check" type="checkbox" checked={sandbox} onChange={(e) => setSandbox(e.target.checked)} />
              {' Use the sandbox / development server'}
            </label>
          )}
          {canSignIn && (
            <button type="button" className="primary-button" onClick={() => void signIn()}>
              <Link2 size={13} aria-hidden="true" />{' '}
              {row.status === 'signing_in' ? 'Open the sign-in page again' : row.detail ? 'Try again' : `Connect ${row.name}`}
            </button>
          )}
          {canKey && !keyShown && (
            <button type="button" className="link-button" onClick={() => setKeyShown(true)}>
              Use an API key instead
            </button>
          )}
          {canKey && keyShown && (
            <>
              <label>
                {keyLabel}
                <input className="field" type="password" autoComplete="off" value={key} onChange={(e) => setKey(e.target.value)} />
              </label>
              <button type="button" className="card-button" disabled={keyOff} onClick={() => void saveKey()}>
                {' Save on this computer and connect'}
              </button>
              <WhyNote when={!key.trim()}>{disabledReason('key', `the ${keyLabel.toLowerCase()}`)}</WhyNote>
              <WhyNote when={!!key.trim() && n8n && !url.trim()}>{disabledReason('fields', 'the n8n address')}</WhyNote>
            </>
          )}
        </div>
      )}
    </section>
  );
}
