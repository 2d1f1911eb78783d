// Which e-mails the cloud account gets. A change shows at once and goes back if it can't be saved.

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { EMAIL_TEXT as T } from './texts';

interface Prefs {
  address?: string;
  verified?: boolean;
  sending_on?: boolean;
  categories?: Record<string, boolean>;
}

function addressLine(p: Prefs): string {
  if (!p.address) return T.noAddress;
  return p.verified ? `Sent to ${p.address}.` : `Sent to ${p.address}, once you confirm it. Check your inbox for the confirmation link.`;
}

export function EmailPreferencesPanel() {
  const [prefs, setPrefs] = useState<Prefs | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    api.emailPrefs<Prefs>().then((p) => live && setPrefs(p), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, []);

  const change = async (key: string, on: boolean) => {
    if (!prefs) return;
    const before = prefs;
    setError('');
    setPrefs({ ...prefs, categories: { ...prefs.categories, [key]: on } });
    setBusy(key);
    try {
      setPrefs(await api.saveEmailPrefs<Prefs>({ [key]: on }));
    } catch (e) {
      setPrefs(before);
      setError(errorText(e) + T.failed);
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="settings-subpanel" aria-label={T.section}>
      <h4>{T.section}</h4>
      {!prefs ? (
        <p className="settings-copy" role={error ? 'alert' : undefined}>
          {error || T.loading}
        </p>
      ) : (
        <>
          <p className="settings-detail">{addressLine(prefs)}</p>
          <p className="settings-detail">{T.intro}</p>
          {T.categories.map(([key, title, body]) => (
            <div className="settings-row" key={key}>
              <div className="settings-row-text">
                <strong>{title}</strong>
                <p className="settings-detail">{body}</p>
              </div>
              <Switch checked={prefs.categories?.[key] === true} disabled={busy === key} label={`${title} emails`} onChange={(on) => void change(key, on)} />
            </div>
          ))}
          {prefs.sending_on === false && <p className="settings-detail">{T.sendingOff}</p>}
          {error && (
            <p className="web-error" role="alert">
              {error}
            </p>
          )}
        </>
      )}
    </section>
  );
}
