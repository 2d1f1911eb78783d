// The card of a model server on this computer: its address, whether it answers, and the model it
// answers with when a chat names none. It sits beside the AI services' key cards.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { plainError } from '../kit/notices';
import { StatusPill } from './ConnectorCard';
import { CATALOG_TEXT as T } from './texts';

interface Line {
  text: string;
  bad: boolean;
}

interface Model {
  id: string;
  name: string;
}

function modelsOf(reply: unknown): { models: Model[]; choice: string } {
  const r = (reply ?? {}) as { models?: unknown; choice?: unknown };
  const models = Array.isArray(r.models)
    ? r.models.filter((m): m is Model => !!m && typeof (m as Model).id === 'string' && typeof (m as Model).name === 'string')
    : [];
  return { models, choice: typeof r.choice === 'string' ? r.choice : '' };
}

/** What the service check says about the model server, as one line. */
export function serverLine(check: unknown): Line | null {
  const rows = (check as { services?: unknown } | null)?.services;
  const row = Array.isArray(rows) ? (rows.find((s) => (s as { provider?: unknown })?.provider === 'local') as Record<string, unknown> | undefined) : undefined;
  if (!row) return null;
  if (row.ok === true) return { text: T.serverAnswers(typeof row.models === 'number' ? row.models : 0), bad: false };
  return { text: T.serverSilent(typeof row.detail === 'string' ? row.detail : ''), bad: true };
}

export function ModelServerCard() {
  const [saved, setSaved] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<Line | null>(null);
  const [models, setModels] = useState<{ models: Model[]; choice: string }>({ models: [], choice: '' });

  const loadModels = () => api.modelOptions('local').then((r) => setModels(modelsOf(r)), () => setModels({ models: [], choice: '' }));

  useEffect(() => {
    api.aiServer().then(
      (r) => {
        const url = (r as { url?: unknown } | null)?.url;
        const kept = typeof url === 'string' ? url : null;
        setSaved(kept);
        setText(kept ?? '');
        if (kept) void loadModels();
      },
      () => {},
    );
  }, []);

  const save = async (value: string) => {
    setBusy(true);
    setLine(null);
    try {
      const r = (await api.setAiServer(value)) as { url?: unknown } | null;
      const kept = typeof r?.url === 'string' ? r.url : null;
      setSaved(kept);
      setText(kept ?? '');
      if (!kept) {
        setModels({ models: [], choice: '' });
        setLine({ text: T.serverRemoved, bad: false });
        return;
      }
      try {
        setLine(serverLine(await api.modelCheck(true)));
      } catch (err) {
        setLine({ text: T.serverSilent(plainError(err)), bad: true });
      }
      await loadModels();
    } catch (err) {
      setLine({ text: plainError(err), bad: true });
    } finally {
      setBusy(false);
    }
  };

  const choose = async (id: string) => {
    try {
      await api.setModelChoice('local', id || null);
      setModels((m) => ({ ...m, choice: id }));
    } catch (err) {
      setLine({ text: plainError(err), bad: true });
    }
  };

  const trimmed = text.trim();
  const canSave = !busy && trimmed !== '' && trimmed !== saved;
  return (
    <section className="connector-card" data-connector="model-server">
      <div className="connector-head">
        <strong>{T.serverName}</strong>
        <StatusPill label={saved ? T.serverSet : T.serverNone} tone={saved ? 'ok' : 'muted'} />
      </div>
      <p className="connector-detail">{T.serverIntro}</p>
      <label className="connector-setting">
        {T.serverLabel}
        <input
          className="field"
          type="url"
          value={text}
          placeholder={T.serverPlaceholder}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && canSave && void save(trimmed)}
        />
      </label>
      {line && (
        <p className={line.bad ? 'connector-detail bad' : 'connector-detail'} role="status">
          {line.text}
        </p>
      )}
      {saved && models.models.length > 0 && (
        <label className="connector-setting">
          {T.serverModel}
          <select className="field" value={models.choice} onChange={(e) => void choose(e.target.value)}>
            <option value="">{T.serverFirstModel}</option>
            {models.models.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="connector-actions">
        <button type="button" className="primary-button" disabled={!canSave} onClick={() => void save(trimmed)}>
          {busy ? T.serverSaving : T.serverSave}
        </button>
        {saved && (
          <button type="button" className="link-button danger" disabled={busy} onClick={() => void save('')}>
            {T.serverRemove}
          </button>
        )}
      </div>
    </section>
  );
}
