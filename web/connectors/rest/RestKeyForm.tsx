// Connects a REST service by its key fields; for Namecheap it also helps find the internet
// address the service must allow.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';
import type { RestService } from './restTable';

interface IpHelp {
  ip?: string | null;
  steps?: string[];
  warning?: string | null;
  sandbox?: string | null;
}

function NamecheapHelp() {
  const [help, setHelp] = useState<IpHelp | null>(null);
  const [failed, setFailed] = useState(false);
  const show = () =>
    api.namecheapIp().then(
      (r) => setHelp((r ?? {}) as IpHelp),
      () => setFailed(true),
    );
  if (!help && !failed) {
    return (
      <button type="button" className="link-button" onClick={() => void show()}>
        Show my IP and the steps
      </button>
    );
  }
  const ip = help?.ip;
  return (
    <div className="namecheap-guide">
      <p>
        {ip
          ? `Your current internet address is ${ip}. Add exactly this under Whitelisted IPs on Namecheap.`
          : 'Korvi couldn’t look up your internet address. Search “what is my IP” and use the IPv4 one (four numbers with dots).'}
      </p>
      {(help?.steps ?? []).length > 0 && (
        <ol>
          {help?.steps?.map((s) => (
            <li key={s}>{s}</li>
          ))}
        </ol>
      )}
      {help?.warning && <p>{help.warning}</p>}
      {help?.sandbox && <p className="muted">{help.sandbox}</p>}
    </div>
  );
}

export function RestKeyForm({ service, onDone, onError }: { service: RestService; onDone: () => void; onError: (err: unknown) => void }) {
  const fields = service.key_fields ?? [];
  const [values, setValues] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const missing = fields.some((f) => !f.optional && !(values[f.name] ?? '').trim());
  const off = busy || missing;

  const send = async () => {
    if (off) return;
    setBusy(true);
    try {
      await api.restKey(service.id, values);
      setValues({});
      onDone();
    } catch (err) {
      onError(err);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="approval-card key-form">
      {(service.setup ?? []).map((s) => (
        <p key={s} className="settings-copy">
          {s}
        </p>
      ))}
      {service.id === 'namecheap' && <NamecheapHelp />}
      {fields.map((f) => (
        <label key={f.name}>
          {f.label}
          {f.optional && ' (optional)'}
          <input
            className="field"
            type={f.secret ? 'password' : 'text'}
            autoComplete="off"
            spellCheck={false}
            value={values[f.name] ?? ''}
            onChange={(e) => setValues((v) => ({ ...v, [f.name]: e.target.value }))}
          />
          {f.help && <small className="muted">{f.help}</small>}
        </label>
      ))}
      <button type="button" className="primary-button" disabled={off} onClick={() => void send()}>
        {' Check and connect'}
      </button>
      <WhyNote when={!busy && missing}>{disabledReason('fields', 'every box above')}</WhyNote>
    </div>
  );
}
