// Chat cards about Korvi's browser: the plan of a cloud browser task with its Start, and the steps
// to pair the person's own Chrome.

import { useState } from 'react';
import { Globe, Loader2, Play } from 'lucide-react';
import type { Card } from '../../core/helpers';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { openCloudBrowser } from './events';
import type { CloudFrame } from './frames';
import { BROWSER_TEXT as T } from './texts';

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function BrowserPlanCard({ card }: { card: Card }) {
  const taskId = text(card.task_id);
  const [started, setStarted] = useState(card.status === 'started');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const start = async () => {
    setBusy(true);
    setError('');
    try {
      await api.cloudBrowserStart(taskId);
      setStarted(true);
      openCloudBrowser(taskId);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  // A task that has finished since is opened anew; a failed look simply shows the card's task.
  const show = async () => {
    setBusy(true);
    setError('');
    try {
      const f = (await api.cloudBrowserLive(taskId)) as CloudFrame | null;
      if (f?.ended === true || f?.running === false) {
        const reply = (await api.cloudBrowserReopen(taskId)) as { task_id?: unknown } | null;
        const fresh = reply?.task_id;
        openCloudBrowser(typeof fresh === 'string' || typeof fresh === 'number' ? String(fresh) : taskId);
      } else openCloudBrowser(taskId);
    } catch {
      openCloudBrowser(taskId);
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="ws-card browser-plan" aria-label={T.browserTask} data-testid="browser-plan-card">
      <div className="ws-card-head">
        <Globe size={14} aria-hidden="true" />
        <strong>{text(card.title) || T.browserTask}</strong>
      </div>
      {text(card.host) && <p className="muted">{T.startsAt(text(card.host))}</p>}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      {started ? (
        <>
          <p>{T.started}</p>
          <div className="cb-actions">
            <button className="kc-btn kc-dark kc-small" type="button" disabled={busy} onClick={() => void show()}>
              {T.showBrowser}
            </button>
          </div>
        </>
      ) : (
        <div className="cb-actions">
          <button type="button" className="primary-button" disabled={busy || !taskId} onClick={() => void start()}>
            {busy ? <Loader2 size={13} className="spin" aria-hidden="true" /> : <Play size={13} aria-hidden="true" />} {T.start}
          </button>
        </div>
      )}
    </section>
  );
}

export function BrowserSetupCard({ card }: { card: Card }) {
  const steps = Array.isArray(card.steps) ? card.steps.filter((s): s is string => typeof s === 'string') : [];
  return (
    <section className="ws-card browser-setup" data-testid="browser-setup-card">
      <p>{text(card.text) || T.setupText}</p>
      {steps.length > 0 && (
        <ol>
          {steps.map((s, i) => (
            <li key={i}>{s}</li>
          ))}
        </ol>
      )}
    </section>
  );
}
