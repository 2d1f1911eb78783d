// Adds a plain web API: its address, how the key is sent, and optionally its OpenAPI spec.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { disabledReason } from '../kit/texts';
import { CUSTOM_TEXT, plainHttpHost } from './texts';
import { useAction } from './useAction';

type Mode = 'bearer' | 'header' | 'query' | 'basic' | 'none';
type Spec = 'none' | 'url' | 'text';

const MODES: [Mode, string][] = [
  ['bearer', 'Authorization: Bearer (most APIs)'],
  ['header', 'A header name I type'],
  ['query', 'A query parameter'],
  ['basic', 'User name and password (Basic)'],
  ['none', 'No key'],
];
const SPECS: [Spec, string][] = [
  ['none', ' No spec: Korvi gets a “read” and a “change” tool for this API'],
  ['url', ' From a URL'],
  ['text', ' Paste the file'],
];

export interface ApiFields {
  name: string;
  base_url: string;
  auth_mode: Mode;
  auth_name: string;
  key: string;
  user: string;
  password: string;
  spec_url: string;
  spec_text: string;
  test_path: string;
}

/** The body sent for the form: the spec box that isn't chosen goes as empty text, whatever it holds. */
export function apiBody(f: ApiFields, spec: Spec): ApiFields {
  return { ...f, spec_url: spec === 'url' ? f.spec_url : '', spec_text: spec === 'text' ? f.spec_text : '' };
}

export function ApiForm({ initialName, onAdded, sendKey }: { initialName: string; onAdded: () => void; sendKey: (url: string) => Promise<boolean> }) {
  const [f, setF] = useState<ApiFields>({
    name: initialName,
    base_url: '',
    auth_mode: 'bearer',
    auth_name: '',
    key: '',
    user: '',
    password: '',
    spec_url: '',
    spec_text: '',
    test_path: '',
  });
  const [spec, setSpec] = useState<Spec>('none');
  const { busy, error, run } = useAction();
  const set = (patch: Partial<ApiFields>) => setF((cur) => ({ ...cur, ...patch }));
  const off = busy || !f.name.trim() || !f.base_url.trim();
  const m = f.auth_mode;

  const add = async () => {
    if (off) return;
    const carriesKey = m === 'basic' ? !!(f.user || f.password) : m !== 'none' && !!f.key;
    if (carriesKey && !(await sendKey(f.base_url))) return;
    if (await run(() => api.addCustomApi({ ...apiBody(f, spec) }))) onAdded();
  };

  return (
    <div className="custom-form">
      <label>
        Name
        <input className="field" value={f.name} placeholder="e.g. Acme CRM" onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label>
        Base URL
        <input className="field" value={f.base_url} placeholder="https://api.example.com/v1" spellCheck={false} onChange={(e) => set({ base_url: e.target.value })} />
      </label>
      {m !== 'none' && plainHttpHost(f.base_url) && <p className="connector-detail warn">{CUSTOM_TEXT.plainHttpNote}</p>}
      <fieldset>
        <legend>How the key is sent</legend>
        {MODES.map(([value, label]) => (
          <label key={value} className="radio-row">
            <input className="kc-check" type="radio" name="custom-api-mode" checked={m === value} onChange={() => set({ auth_mode: value })} />
            {label}
          </label>
        ))}
      </fieldset>
      {(m === 'header' || m === 'query') && (
        <label>
          {m === 'header' ? 'Header name' : 'Parameter name'}
          <input className="field" value={f.auth_name} placeholder={m === 'header' ? 'X-API-Key' : 'api_key'} spellCheck={false} onChange={(e) => set({ auth_name: e.target.value })} />
        </label>
      )}
      {(m === 'bearer' || m === 'header' || m === 'query') && (
        <label>
          API key
          <input className="field" type="password" autoComplete="off" placeholder="Paste the key" value={f.key} onChange={(e) => set({ key: e.target.value })} />
        </label>
      )}
      {m === 'basic' && (
        <>
          <label>
            User name
            <input className="field" autoComplete="off" value={f.user} onChange={(e) => set({ user: e.target.value })} />
          </label>
          <label>
            Password
            <input className="field" type="password" autoComplete="off" value={f.password} onChange={(e) => set({ password: e.target.value })} />
          </label>
        </>
      )}
      <fieldset>
        <legend>OpenAPI / Swagger spec (optional)</legend>
        {SPECS.map(([value, label]) => (
          <label key={value} className="radio-row">
            <input className="kc-check" type="radio" name="custom-api-spec" checked={spec === value} onChange={() => setSpec(value)} />
            {label}
          </label>
        ))}
      </fieldset>
      {spec === 'url' && (
        <label>
          Spec URL
          <input className="field" value={f.spec_url} placeholder="https://api.example.com/openapi.json" spellCheck={false} onChange={(e) => set({ spec_url: e.target.value })} />
        </label>
      )}
      {spec === 'text' && (
        <label>
          Spec (JSON or YAML)
          <textarea className="field mono" rows={6} spellCheck={false} value={f.spec_text} onChange={(e) => set({ spec_text: e.target.value })} />
        </label>
      )}
      <label>
        {'Test path '}
        <small>(a harmless GET, e.g. /me; optional)</small>
        <input className="field" value={f.test_path} placeholder="/me" spellCheck={false} onChange={(e) => set({ test_path: e.target.value })} />
      </label>
      <p className="settings-copy">{CUSTOM_TEXT.apiNote}</p>
      <button type="button" className="primary-button" disabled={off} onClick={() => void add()}>
        {busy ? 'Adding and testing…' : 'Add and test'}
      </button>
      <WhyNote when={off && !busy}>{disabledReason('fields', 'the name and the address')}</WhyNote>
      {error && (
        <p className="memory-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
