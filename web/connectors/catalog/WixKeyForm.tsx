// Wix's fallback when its browser sign-in fails: an API key and the account it belongs to, sent once
// and kept by the backend on this computer.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';
import { CATALOG_TEXT } from './texts';

export function WixKeyForm({ onStatus, guard }: { onStatus: (status: string) => void; guard: (action: () => Promise<unknown>) => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [key, setKey] = useState('');
  const [account, setAccount] = useState('');
  const [busy, setBusy] = useState(false);
  if (!open) {
    return (
      <button type="button" className="link-button" onClick={() => setOpen(true)}>
        {CATALOG_TEXT.wixKeyOpen}
      </button>
    );
  }
  const missing = !key.trim() || !account.trim();
  const save = () => {
    setBusy(true);
    void guard(async () => {
      const r = (await api.wixApiKey(key.trim(), account.trim())) as { status?: string } | null;
      setKey('');
      onStatus(r?.status === 'connected' ? 'connected' : 'connecting');
    }).finally(() => setBusy(false));
  };
  return (
    <div className="connector-key-form">
      <label>
        {CATALOG_TEXT.wixKeyLabel}
        <input className="field" type="password" autoComplete="off" value={key} placeholder="IST.eyJraWQiOi…" onChange={(e) => setKey(e.target.value)} />
      </label>
      <label>
        {CATALOG_TEXT.wixAccountLabel}
        <input className="field" value={account} placeholder={CATALOG_TEXT.wixAccountPlaceholder} onChange={(e) => setAccount(e.target.value)} />
      </label>
      <button type="button" className="primary-button" disabled={missing || busy} onClick={save}>
        {CATALOG_TEXT.wixKeySave}
      </button>
      <WhyNote when={missing && !busy}>{disabledReason('fields', 'both the API key and the account ID')}</WhyNote>
    </div>
  );
}
