// Takes the API key of a built-in connector, stores it and tests it at once.

import { X } from 'lucide-react';
import { useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { WhyNote, useFocusTrap } from '../../core/ui';
import { plainError } from '../kit/notices';
import { disabledReason } from '../kit/texts';
import { splitKeyHelp } from './keyHelp';
import { CATALOG_TEXT } from './texts';
import type { ApiConnector } from './types';

export function ConnectDialog({ connector, onClose, onDone }: { connector: ApiConnector; onClose: () => void; onDone: (record: ApiConnector) => void }) {
  const [key, setKey] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const { lead, steps } = splitKeyHelp(connector.key_help ?? '');
  const empty = !key.trim();

  const save = async () => {
    if (empty || busy) return;
    setBusy(true);
    setError('');
    try {
      await api.setSecret(connector.id, key.trim());
      setKey('');
      const reply = (await api.testConnector(connector.id)) as ApiConnector;
      if (reply?.status === 'error') setError(reply.detail || CATALOG_TEXT.keyFailed);
      else onDone(reply);
    } catch (err) {
      setError(plainError(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal connect-dialog" role="dialog" aria-modal="true" aria-label={`Connect ${connector.name}`}>
        <button type="button" className="close icon-btn" aria-label="Close" title="Close" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        <small className="settings-eyebrow">CONNECT</small>
        <h2>{connector.name}</h2>
        <div className="least-privilege">
          <p>
            <strong>Give Korvi as little access as possible.</strong> {lead}
          </p>
          {steps.length > 0 && (
            <ol className="connect-steps">
              {steps.map((s) => (
                <li key={s}>{s}</li>
              ))}
            </ol>
          )}
        </div>
        <label>
          {connector.key_label || 'API key'}
          <input
            className="field"
            type="password"
            autoFocus
            placeholder="Paste the key"
            autoComplete="off"
            value={key}
            onChange={(e) => setKey(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && void save()}
          />
        </label>
        <p className="settings-copy">{CATALOG_TEXT.keyKept}</p>
        {error && (
          <p className="connector-detail bad" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary-button" disabled={busy || empty} onClick={() => void save()}>
            {busy ? 'Testing…' : 'Save and test'}
          </button>
        </div>
        <WhyNote when={empty && !busy}>{disabledReason('key', 'the key')}</WhyNote>
      </div>
    </div>
  );
}
