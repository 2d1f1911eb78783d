// Adds MCP servers from a setup snippet: read it, show exactly what would be added, then add the
// ticked ones with the values the user filled in. Every reading carries a single-use token.

import { AlertTriangle, Terminal } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { plainError } from '../kit/notices';
import { disabledReason } from '../kit/texts';
import { CUSTOM_TEXT } from './texts';
import type { SnippetPreview, SnippetServer, SnippetValue } from './types';

const EXAMPLE = `{
  "mcpServers": {
    "example": { "url": "https://mcp.example.com/mcp" }
  }
}`;

type Values = Record<string, Record<string, string>>;
const VALUE_KINDS: [keyof SnippetServer & ('headers' | 'query' | 'env'), string, string][] = [
  ['headers', 'header', 'Header'],
  ['query', 'query', 'URL key'],
  ['env', 'env', 'Setting'],
];

function asPreview(v: unknown): SnippetPreview {
  const r = (typeof v === 'object' && v !== null ? v : {}) as Partial<SnippetPreview>;
  return { token: typeof r.token === 'string' ? r.token : '', servers: Array.isArray(r.servers) ? r.servers : [] };
}

function pill(s: SnippetServer) {
  if (s.kind === 'command') return 'Local command';
  return s.transport === 'sse' ? 'URL (SSE)' : 'URL (MCP)';
}

function ValueLine({ label, entry, value, onChange }: { label: string; entry: SnippetValue; value: string; onChange: (v: string) => void }) {
  return (
    <div className="snippet-value">
      {label} <code>{entry.name}</code>{' '}
      {entry.placeholder ? (
        <input
          className="field"
          type="password"
          autoComplete="off"
          placeholder={entry.hint ? `Fill in ${entry.hint}` : 'Fill in this key'}
          aria-label={`Fill in ${entry.name}`}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : entry.secret ? (
        <span className="muted">{CUSTOM_TEXT.snippetSaved}</span>
      ) : (
        <span>{entry.value}</span>
      )}
    </div>
  );
}

export function SnippetForm({ onAdded }: { onAdded: () => void }) {
  const [text, setText] = useState('');
  const [preview, setPreview] = useState<SnippetPreview | null>(null);
  const [selected, setSelected] = useState<number[]>([]);
  const [values, setValues] = useState<Values>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const read = async () => {
    if (busy || !text.trim()) return;
    setBusy(true);
    setError('');
    try {
      const p = asPreview(await api.previewSnippet(text));
      setPreview(p);
      setSelected(p.servers.flatMap((s, i) => (s.blocked ? [] : [i])));
      setValues({});
    } catch (err) {
      setError(plainError(err));
    } finally {
      setBusy(false);
    }
  };

  const add = async () => {
    if (!preview || busy || selected.length === 0) return;
    setBusy(true);
    setError('');
    try {
      await api.addSnippet(preview.token, selected, values);
      onAdded();
    } catch (err) {
      setError(plainError(err));
      // The token was spent by this try; a fresh reading lets the next press go through.
      api.previewSnippet(text).then(
        (r) => {
          const fresh = asPreview(r);
          setPreview((cur) => (cur ? { ...cur, token: fresh.token } : cur));
        },
        () => {},
      );
    } finally {
      setBusy(false);
    }
  };

  const setValue = (index: number, key: string, v: string) =>
    setValues((cur) => ({ ...cur, [String(index)]: { ...(cur[String(index)] ?? {}), [key]: v } }));
  const toggle = (i: number, on: boolean) => setSelected((cur) => (on ? [...cur.filter((x) => x !== i), i].sort((a, b) => a - b) : cur.filter((x) => x !== i)));

  if (!preview) {
    return (
      <div className="custom-form">
        <label>
          Setup snippet
          <textarea className="field mono" rows={9} spellCheck={false} placeholder={EXAMPLE} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        <p className="settings-copy">{CUSTOM_TEXT.snippetNote}</p>
        <button type="button" className="primary-button" disabled={busy || !text.trim()} onClick={() => void read()}>
          {busy ? 'Reading…' : 'Read the snippet'}
        </button>
        <WhyNote when={!busy && !text.trim()}>{CUSTOM_TEXT.snippetEmpty}</WhyNote>
        {error && (
          <p className="memory-error" role="alert">
            {error}
          </p>
        )}
      </div>
    );
  }

  const none = selected.length === 0;
  return (
    <div className="custom-form">
      <p className="settings-copy">{CUSTOM_TEXT.snippetLead}</p>
      {preview.servers.map((s, i) => (
        <div key={`${i}-${s.name}`} className={s.blocked ? 'snippet-server blocked' : 'snippet-server'}>
          <label className="snippet-head">
            <input className="kc-check" type="checkbox" disabled={!!s.blocked} checked={!s.blocked && selected.includes(i)} onChange={(e) => toggle(i, e.target.checked)} />
            <strong>{s.name}</strong> <span className="status-pill tone-muted">{pill(s)}</span>
          </label>
          <p className="mono">
            {s.kind === 'command' ? (
              <>
                <Terminal size={12} aria-hidden="true" /> {s.command_line}
              </>
            ) : (
              s.url
            )}
          </p>
          {s.via_mcp_remote && <p className="settings-copy">{CUSTOM_TEXT.snippetRemote}</p>}
          {VALUE_KINDS.flatMap(([list, kind, label]) =>
            (s[list] ?? []).map((entry) => (
              <ValueLine
                key={`${kind}:${entry.name}`}
                label={label}
                entry={entry}
                value={values[String(i)]?.[`${kind}:${entry.name}`] ?? ''}
                onChange={(v) => setValue(i, `${kind}:${entry.name}`, v)}
              />
            )),
          )}
          {s.blocked && (
            <p className="connector-detail bad">
              <AlertTriangle size={12} aria-hidden="true" /> {s.blocked}
            </p>
          )}
        </div>
      ))}
      <div className="modal-actions">
        <button className="kc-btn kc-dark" type="button" onClick={() => setPreview(null)}>
          Back
        </button>
        <button type="button" className="primary-button" disabled={busy || none} onClick={() => void add()}>
          {busy ? 'Adding…' : selected.length === 1 ? 'Add it' : `Add ${selected.length} connectors`}
        </button>
      </div>
      <WhyNote when={!busy && none}>{disabledReason('choice', 'at least one connector')}</WhyNote>
      {error && (
        <p className="memory-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
