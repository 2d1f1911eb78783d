// The settings tab of Korvi's browser: where web tasks run, the sites the browser won't open, and
// clearing what the browser remembers.

import { useEffect, useId, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { useConfirm } from '../../core/confirm';
import { BROWSER_TEXT as T } from './texts';

type Where = 'mac' | 'cloud' | 'chrome';

export function BrowserWhereChoice() {
  const [where, setWhere] = useState<Where | null>(null);
  const [signedIn, setSignedIn] = useState(false);
  const [status, setStatus] = useState('');
  const name = useId();
  useEffect(() => {
    api.cloudBrowserWhere().then(
      (r) => {
        const reply = (r ?? {}) as { where?: unknown; signed_in?: unknown };
        setWhere(reply.where === 'cloud' || reply.where === 'chrome' ? reply.where : 'mac');
        setSignedIn(reply.signed_in === true);
      },
      (err: unknown) => setStatus(errorText(err)),
    );
  }, []);
  const choose = async (next: Where) => {
    const before = where;
    setWhere(next);
    setStatus('');
    try {
      await api.setCloudBrowserWhere(next);
      setStatus(T.saved);
    } catch (err) {
      setWhere(before);
      setStatus(errorText(err, T.notSaved));
    }
  };
  return (
    <fieldset className="browser-where" role="radiogroup" aria-label={T.whereGroup}>
      <legend>{T.whereGroup}</legend>
      {T.where.map((c) => {
        const locked = c.id !== 'mac' && !signedIn;
        return (
          <label key={c.id} className={locked ? 'choice disabled' : 'choice'}>
            <input className="kc-check" type="radio" name={name} value={c.id} checked={where === c.id} disabled={locked || where === null} onChange={() => void choose(c.id)} />
            <span>
              <strong>{c.label}</strong>
              <small className="muted">{c.note}</small>
            </span>
          </label>
        );
      })}
      {!signedIn && where !== null && <p className="muted">{T.signInFirst}</p>}
      {status && <p role="status">{status}</p>}
    </fieldset>
  );
}

/** The field's sites: split at line breaks and commas, trimmed, without empty entries. */
export function sitesOf(field: string): string[] {
  return field
    .split(/[\n,]/)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

export function BrowserSettings() {
  const confirm = useConfirm();
  const [field, setField] = useState('');
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  const fieldId = useId();
  useEffect(() => {
    api.browserSettings().then(
      (r) => {
        const sites = (r as { blocked_sites?: unknown } | null)?.blocked_sites;
        setField(Array.isArray(sites) ? sites.filter((s) => typeof s === 'string').join('\n') : '');
      },
      (err: unknown) => setStatus(errorText(err)),
    );
  }, []);
  const save = async () => {
    setBusy(true);
    setStatus('');
    try {
      const r = (await api.saveBrowserSettings(sitesOf(field))) as { blocked_sites?: unknown } | null;
      const saved = Array.isArray(r?.blocked_sites) ? r.blocked_sites.filter((s): s is string => typeof s === 'string') : sitesOf(field);
      setField(saved.join('\n'));
      setStatus(T.savedSites(saved));
    } catch (err) {
      setStatus(errorText(err, T.notSaved));
    } finally {
      setBusy(false);
    }
  };
  const clear = async () => {
    if (!(await confirm({ ...T.clearAsk, danger: true }))) return;
    setBusy(true);
    setStatus('');
    try {
      await api.clearBrowserData();
      setStatus(T.cleared);
    } catch (err) {
      setStatus(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="browser-settings">
      <p>{T.about}</p>
      <label htmlFor={fieldId}>{T.blockedLabel}</label>
      <textarea className="field" id={fieldId} rows={4} value={field} placeholder={T.blockedPlaceholder} onChange={(e) => setField(e.target.value)} />
      <p className="muted">{T.bankingNote}</p>
      <div className="cb-actions">
        <button type="button" className="primary-button" disabled={busy} onClick={() => void save()}>
          {T.save}
        </button>
        <button type="button" className="danger-button" disabled={busy} onClick={() => void clear()}>
          {T.clear}
        </button>
      </div>
      {status && <p role="status">{status}</p>}
    </div>
  );
}

/** The whole tab, as the settings dialog shows it. */
export function BrowserSettingsTab() {
  return (
    <>
      <BrowserWhereChoice />
      <BrowserSettings />
    </>
  );
}
