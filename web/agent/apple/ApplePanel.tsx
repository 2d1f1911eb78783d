// The switches that let Korvi use Apple's own apps, with each app's permission state and its extra
// choices (Reminders without asking, reading Messages, telling about new messages).

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { appPermissionLine, appPermissionState } from '../../core/helpers';
import { Switch } from '../../core/ui';
import { APPLE_TEXT } from './texts';
import './apple.css';

export interface AppleApp {
  id: string;
  name: string;
  on?: boolean;
  status?: string;
  can?: string;
  settings_url?: string | null;
  always_allow?: boolean;
  reading?: boolean;
  announce?: boolean;
  fda_off?: string;
}

interface ReadingHelp {
  steps: string[];
  url: string;
}

const needsPermission = (a: AppleApp) => appPermissionState(a) === 'needs_permission';

/** Only web addresses leave the app through the opener. */
export function openWebLink(url: unknown): void {
  if (typeof url === 'string' && /^https?:\/\//i.test(url)) void openLink(url);
}

export const appState = (a: AppleApp): string => appPermissionLine(a);

export function switchMessage(app: AppleApp, turnedOn: boolean, message: unknown): string {
  if (typeof message === 'string' && message) return message;
  if (app.on && !needsPermission(app)) return APPLE_TEXT.isOn(app.name);
  return turnedOn ? APPLE_TEXT.stillNeeds(app.name) : APPLE_TEXT.isOff(app.name);
}

const appsOf = (reply: unknown): AppleApp[] => {
  const apps = (reply as { apps?: unknown } | null)?.apps;
  return Array.isArray(apps) ? (apps as AppleApp[]) : [];
};

export function ApplePanel() {
  const [apps, setApps] = useState<AppleApp[] | null>(null);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [help, setHelp] = useState<ReadingHelp | null>(null);

  useEffect(() => {
    let live = true;
    api.appleApps().then(
      (r) => live && setApps(appsOf(r)),
      () => {
        if (!live) return;
        setApps([]);
        setMessage(APPLE_TEXT.loadFailed);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const replace = (app: AppleApp) => setApps((list) => (list ?? []).map((a) => (a.id === app.id ? app : a)));
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (err) {
      setMessage(errorText(err, APPLE_TEXT.failed));
    } finally {
      setBusy(false);
    }
  };
  const flip = (a: AppleApp, on: boolean) =>
    run(async () => {
      const reply = (await api.appleSwitch(a.id, on)) as { app?: AppleApp; message?: unknown };
      const app = reply?.app ?? { ...a, on };
      replace(app);
      setMessage(switchMessage(app, on, reply?.message));
    });
  const option = (changes: Record<string, boolean>) =>
    run(async () => {
      const next = appsOf(await api.appleOptions(changes));
      if (next.length) setApps(next);
    });
  const reading = (on: boolean) =>
    run(async () => {
      const reply = (await api.appleMessagesReading(on)) as { app?: AppleApp; needs_fda?: unknown; steps?: unknown; url?: unknown };
      if (reply?.app) replace(reply.app);
      setHelp(reply?.needs_fda === true ? { steps: Array.isArray(reply.steps) ? reply.steps.map(String) : [], url: typeof reply.url === 'string' ? reply.url : '' } : null);
    });

  if (apps === null) return null;
  return (
    <div className="apple-panel" data-testid="apple-panel">
      <h3>{APPLE_TEXT.head}</h3>
      <p className="muted">{APPLE_TEXT.line}</p>
      <p className="apple-absent">{APPLE_TEXT.absent}</p>
      {message && <p role="status">{message}</p>}
      <div className="apple-grid">
        {apps.map((a) => (
          <div key={a.id} className={a.on ? 'apple-card on' : 'apple-card'} data-testid="apple-card">
            <div className="apple-card-head">
              <strong>{a.name}</strong>
              <Switch checked={!!a.on} label={APPLE_TEXT.switchLabel(a.name)} disabled={busy} onChange={(on) => void flip(a, on)} />
            </div>
            {a.can && <p>{a.can}</p>}
            <p className="muted">{appState(a)}</p>
            {!a.on && (
              <button type="button" className="btn" disabled={busy} onClick={() => void flip(a, true)}>
                {APPLE_TEXT.turnOn}
              </button>
            )}
            {needsPermission(a) && a.settings_url && (
              <button type="button" className="btn" onClick={() => openWebLink(a.settings_url)}>
                {APPLE_TEXT.openSettings}
              </button>
            )}
            {a.on && a.id === 'reminders' && (
              <label className="apple-check">
                <input className="kc-check" type="checkbox" checked={!!a.always_allow} disabled={busy} onChange={(e) => void option({ reminders_always_allow: e.target.checked })} />{' '}
                {APPLE_TEXT.remindersAlways}
              </label>
            )}
            {a.on && a.id === 'mail' && <p className="muted">{APPLE_TEXT.mailNote}</p>}
            {a.on && a.id === 'messages' && (
              <>
                <p className="muted">{APPLE_TEXT.messagesNote}</p>
                <div className="apple-card-head">
                  <span>
                    {APPLE_TEXT.readMessages}
                    <br />
                    <small className="muted">{APPLE_TEXT.readHint}</small>
                  </span>
                  <Switch checked={!!a.reading} label={APPLE_TEXT.readMessages} disabled={busy} onChange={(on) => void reading(on)} />
                </div>
                {help && (
                  <div className="apple-help">
                    <strong>{APPLE_TEXT.howTo}</strong>
                    <ol>
                      {help.steps.map((s, k) => (
                        <li key={k}>{s}</li>
                      ))}
                    </ol>
                    {help.url && (
                      <button type="button" className="btn" onClick={() => openWebLink(help.url)}>
                        {APPLE_TEXT.openFda}
                      </button>
                    )}
                  </div>
                )}
                {a.reading && (
                  <>
                    <label className="apple-check">
                      <input className="kc-check" type="checkbox" checked={!!a.announce} disabled={busy} onChange={(e) => void option({ messages_announce: e.target.checked })} />{' '}
                      {APPLE_TEXT.announce}
                    </label>
                    {a.fda_off && <p className="muted">{a.fda_off}</p>}
                  </>
                )}
              </>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}
