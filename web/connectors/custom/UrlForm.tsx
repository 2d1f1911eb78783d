// Adds an MCP server by its address: no sign-in, the service's own sign-in, one key, or up to five headers.

import { Plus, X } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';
import { CUSTOM_TEXT, plainHttpHost } from './texts';
import { useAction } from './useAction';

export const MAX_HEADERS = 5;

type Auth = 'none' | 'oauth' | 'key' | 'headers';
const AUTHS: [Auth, string][] = [
  ['none', 'None'],
  ['oauth', 'Sign in with the service (OAuth)'],
  ['key', 'API key / token'],
  ['headers', 'Custom headers'],
];

interface HeaderRow {
  id: number;
  name: string;
  value: string;
}

export function UrlForm({ initialName, onAdded, sendKey }: { initialName: string; onAdded: () => void; sendKey: (url: string) => Promise<boolean> }) {
  const [name, setName] = useState(initialName);
  const [url, setUrl] = useState('');
  const [auth, setAuth] = useState<Auth>('none');
  const [key, setKey] = useState('');
  const [keyHeader, setKeyHeader] = useState('');
  const [rows, setRows] = useState<HeaderRow[]>([{ id: 0, name: '', value: '' }]);
  const [nextRow, setNextRow] = useState(1);
  const { busy, error, run } = useAction();

  const keyMissing = auth === 'key' && !key.trim();
  const off = busy || !name.trim() || !url.trim() || keyMissing;
  const setRow = (id: number, patch: Partial<HeaderRow>) => setRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...patch } : r)));

  const named = rows.filter((r) => r.name.trim());
  const add = async () => {
    if (off) return;
    const carriesKey = (auth === 'key' && !!key) || (auth === 'headers' && named.some((r) => r.value));
    if (carriesKey && !(await sendKey(url))) return;
    const added = await run(() =>
      api.addCustomUrl({
        name,
        url,
        auth,
        key,
        key_header: keyHeader,
        headers: auth === 'headers' ? named.map((r) => ({ name: r.name, value: r.value })) : [],
      }),
    );
    if (added) onAdded();
  };

  return (
    <div className="custom-form">
      <label>
        Name
        <input className="field" value={name} placeholder="e.g. Notion" onChange={(e) => setName(e.target.value)} />
      </label>
      <label>
        Server URL
        <input className="field" value={url} placeholder="https://mcp.example.com/mcp" spellCheck={false} onChange={(e) => setUrl(e.target.value)} />
      </label>
      {(auth === 'key' || auth === 'headers') && plainHttpHost(url) && <p className="connector-detail warn">{CUSTOM_TEXT.plainHttpNote}</p>}
      <fieldset>
        <legend>How it signs in</legend>
        {AUTHS.map(([value, label]) => (
          <label key={value} className="radio-row">
            <input className="kc-check" type="radio" name="custom-url-auth" checked={auth === value} onChange={() => setAuth(value)} />
            {label}
          </label>
        ))}
      </fieldset>
      {auth === 'key' && (
        <>
          <label>
            API key or token
            <input className="field" type="password" autoComplete="off" placeholder="Paste the key" value={key} onChange={(e) => setKey(e.target.value)} />
          </label>
          <label>
            {'Header name '}
            <small>(leave empty to send “Authorization: Bearer …”)</small>
            <input className="field" placeholder="e.g. X-API-Key" spellCheck={false} value={keyHeader} onChange={(e) => setKeyHeader(e.target.value)} />
          </label>
        </>
      )}
      {auth === 'headers' && (
        <div className="header-rows">
          {rows.map((r, i) => (
            <div key={r.id} className="header-row">
              <input className="field" placeholder="Header name" aria-label={`Header ${i + 1} name`} spellCheck={false} value={r.name} onChange={(e) => setRow(r.id, { name: e.target.value })} />
              <input
                className="field"
                type="password"
                autoComplete="off"
                placeholder="Value"
                aria-label={`Header ${i + 1} value`}
                value={r.value}
                onChange={(e) => setRow(r.id, { value: e.target.value })}
              />
              <button type="button" className="icon-btn" aria-label="Remove header" title="Remove header" onClick={() => setRows((rs) => rs.filter((x) => x.id !== r.id))}>
                <X size={14} aria-hidden="true" />
              </button>
            </div>
          ))}
          {rows.length < MAX_HEADERS && (
            <button
              type="button"
              className="link-button"
              onClick={() => {
                setRows((rs) => [...rs, { id: nextRow, name: '', value: '' }]);
                setNextRow((n) => n + 1);
              }}
            >
              <Plus size={13} aria-hidden="true" />
              {' Add a header'}
            </button>
          )}
        </div>
      )}
      <p className="settings-copy">{CUSTOM_TEXT.keysKept}</p>
      <button type="button" className="primary-button" disabled={off} onClick={() => void add()}>
        {busy ? 'Adding…' : 'Add and connect'}
      </button>
      <WhyNote when={off && !busy}>{disabledReason('fields', auth === 'key' ? 'the name, the address and the key' : 'the name and the address')}</WhyNote>
      {error && (
        <p className="memory-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
