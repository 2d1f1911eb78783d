// The "Social accounts" section of the Connectors page: one card per platform the backend lists,
// in a fixed order, and the browser sign-in wait shared by all of them.

import { AlertTriangle } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { connectorNotice, openWebLink, plainError } from '../kit/notices';
import { SIGN_IN_WAITS, useSignInWait } from '../kit/signInWait';
import { signInNotFinished } from '../kit/texts';
import { PlatformCard } from './PlatformCard';
import { type PlatformView, SOCIAL_ORDER } from './rules';
import { SOCIAL_TEXT as T } from './texts';
import './social.css';

type Platforms = Record<string, PlatformView>;

const asPlatforms = (r: unknown): Platforms => {
  const p = (r as { platforms?: unknown } | null)?.platforms;
  return p && typeof p === 'object' && !Array.isArray(p) ? (p as Platforms) : {};
};

export function SocialAccountsSection() {
  const [platforms, setPlatforms] = useState<Platforms | null>(null);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    const next = asPlatforms(await api.social());
    setPlatforms(next);
    return next;
  }, []);
  const reload = useCallback(() => {
    load().catch((err) => setError(plainError(err)));
  }, [load]);
  useEffect(reload, [reload]);

  const wait = useSignInWait({
    pace: SIGN_IN_WAITS.social,
    check: async (key) => ((await load())[key]?.accounts ?? []).some((a) => a.status === 'connected'),
    onTimeout: () => connectorNotice(signInNotFinished, true),
  });

  const signIn = async (key: string, features?: string | null) => {
    setError('');
    try {
      const r = (await api.socialConnect(key, features)) as { auth_url?: string } | null;
      if (r?.auth_url && openWebLink(r.auth_url)) wait.start(key);
    } catch (err) {
      setError(plainError(err));
    }
  };

  if (!platforms) return error ? <p className="connector-detail bad" role="alert">{error}</p> : null;

  return (
    <section className="connector-family social-accounts">
      <h3>{T.heading}</h3>
      {error && (
        <p className="connector-detail bad" role="alert">
          <AlertTriangle size={13} aria-hidden="true" /> {error}
        </p>
      )}
      <div className="connector-grid sites-grid social-grid">
        {SOCIAL_ORDER.filter((key) => platforms[key]).map((key) => (
          <PlatformCard
            key={key}
            view={{ ...platforms[key], key }}
            waiting={wait.waitingFor === key}
            onSignIn={(features) => void signIn(key, features)}
            reload={reload}
            onError={(err) => setError(plainError(err))}
          />
        ))}
      </div>
    </section>
  );
}
