// Services the user connected on other devices, offered here too: the question whether to keep
// that list at all, the card of entries, and the switch. Read when shown and every 5 minutes.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { type HintsView, hintsHeading, hintsOneLine, readHints } from './hints';

const REFRESH_MS = 300_000;
const FLASH_MS = 1800;
const SWITCH_LABEL = 'Show my connections on my other devices';

/** Shows a connector in the connectors list: scrolled to the middle of the view and flashed. */
export function showConnector(id: string): void {
  const el = document.querySelector<HTMLElement>(`[data-connector="${CSS.escape(id)}"]`);
  if (!el) return;
  el.scrollIntoView({ block: 'center' });
  el.classList.add('flash');
  setTimeout(() => el.classList.remove('flash'), FLASH_MS);
}

function useHints() {
  const [view, setView] = useState<HintsView | null>(null);
  const read = useCallback(() => api.connectorHints().then((r) => setView(readHints(r)), () => setView(null)), []);
  useEffect(() => {
    void read();
    const t = setInterval(() => void read(), REFRESH_MS);
    return () => clearInterval(t);
  }, [read]);
  return { view, read };
}

export function ConnectorHints({ onConnect }: { onConnect?: (connector: string) => boolean }) {
  const { view, read } = useHints();
  const [busy, setBusy] = useState(false);
  if (!view?.signed_in) return null;
  const run = (call: () => Promise<unknown>) => {
    setBusy(true);
    void call()
      .catch(() => {})
      .finally(() => {
        setBusy(false);
        void read();
      });
  };
  const connect = (id: string) => {
    if (!onConnect?.(id)) showConnector(id);
  };
  return (
    <section className="connector-hints" aria-label="Connections on your other devices" data-testid="connector-hints">
      {view.ask && (
        <div className="hints-ask">
          <strong>Show my connections on my other devices?</strong>
          <p className="muted">
            Korvi keeps a short list of the services you've connected here so your other devices can offer to connect them too. No keys or passwords are
            ever included.
          </p>
          <button className="kc-btn kc-dark kc-small" type="button" disabled={busy} onClick={() => run(() => api.connectorHintsLater())}>
            Not now
          </button>
          <button type="button" className="primary-button" disabled={busy} onClick={() => run(() => api.connectorHintsSwitch(true))}>
            Yes
          </button>
        </div>
      )}
      {view.enabled && (view.others.length > 0 || view.apple.length > 0) && (
        <div className="hints-card">
          {view.others.length > 0 && <h3>{hintsHeading(view.others)}</h3>}
          {view.others.map((o) => (
            <div key={o.connector} className="hints-row">
              <span>
                <strong>{o.name}</strong> <small>{o.line}</small>
              </span>
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => connect(o.connector)}>
                Connect on this computer
              </button>
            </div>
          ))}
          {view.apple.length > 0 && <h3>Apple apps on this computer</h3>}
          {view.apple.map((a) => (
            <div key={a.app} className="hints-row">
              <span>
                <strong>{a.name}</strong> <small>{a.line}</small>
              </span>
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => connect(a.app)}>
                Turn on on this computer
              </button>
            </div>
          ))}
        </div>
      )}
      <label className="hints-switch">
        <Switch checked={view.enabled} disabled={busy} label={SWITCH_LABEL} onChange={(on: boolean) => run(() => api.connectorHintsSwitch(on))} />
        {SWITCH_LABEL}
      </label>
      {view.enabled && <p className="muted">Korvi shows which services you use on your other devices and helps you connect them here. Turning this off clears the list.</p>}
    </section>
  );
}

/** The one-line form for the workspace panel. */
export function ConnectorHintsLine({ onSeeThem }: { onSeeThem: () => void }) {
  const { view } = useHints();
  const line = hintsOneLine(view);
  if (!line) return null;
  return (
    <p className="connector-hints-line" data-testid="connector-hints-line">
      {line}
      <button type="button" className="link-btn" onClick={onSeeThem}>
        See them
      </button>
    </p>
  );
}
