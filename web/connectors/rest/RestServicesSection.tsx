// The services Korvi calls over their plain web APIs, in five groups: each with its pill, what it
// never does, its developer-app guide when one is needed, its accounts, and one main action (a key
// form, a consent, or a browser sign-in).

import { CalendarCheck, Link2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { Switch, WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { CuratedRow, type Curated } from '../curated/CuratedRow';
import { REST_CURATED_GROUPS, asCuratedRows, useCuratedDisconnect } from '../curated/CuratedSection';
import { DeveloperAppPanel } from '../kit/DeveloperAppPanel';
import { ManageButton } from '../kit/ManageAccounts';
import { connectorNotice, openWebLink, plainError } from '../kit/notices';
import { SIGN_IN_WAITS, useSignInWait } from '../kit/signInWait';
import { signInNotFinished } from '../kit/texts';
import { HealthConsentCard } from './HealthConsentCard';
import { RestKeyForm } from './RestKeyForm';
import { DEFAULT_APP_STEP, type RestService, oauthAppGuides, restAction, restGroups, restStatus } from './restTable';

const asServices = (r: unknown): RestService[] => {
  const list = (r as { services?: unknown } | null)?.services;
  return Array.isArray(list) ? (list as RestService[]) : [];
};

export function RestServicesSection() {
  const confirm = useConfirm();
  const [services, setServices] = useState<RestService[] | null>(null);
  const [error, setError] = useState('');
  const [consentFor, setConsentFor] = useState<string | null>(null);
  const [keyFor, setKeyFor] = useState<string | null>(null);
  const [curated, setCurated] = useState<Curated[]>([]);

  const load = useCallback(async () => {
    api.curated().then(
      (r) => setCurated(asCuratedRows(r).filter((c) => REST_CURATED_GROUPS.includes(c.group ?? ''))),
      () => {},
    );
    const list = asServices(await api.rest());
    setServices(list);
    return list;
  }, []);
  const reload = useCallback(() => {
    load().catch((err) => setError(plainError(err)));
  }, [load]);
  useEffect(reload, [reload]);
  const disconnectCurated = useCuratedDisconnect(reload);

  const wait = useSignInWait({
    pace: SIGN_IN_WAITS.rest,
    check: async (id) => (await load()).some((s) => s.id === id && s.status === 'connected'),
    onTimeout: () => connectorNotice(signInNotFinished, true),
  });

  const act = async (action: () => Promise<unknown>) => {
    setError('');
    try {
      await action();
      return true;
    } catch (err) {
      setError(plainError(err));
      return false;
    }
  };

  const signIn = (s: RestService) =>
    act(async () => {
      const r = (await api.restConnect(s.id)) as { auth_url?: string };
      if (r?.auth_url && openWebLink(r.auth_url)) wait.start(s.id);
    });

  const disconnect = async (account: { id: string; label: string }) => {
    const yes = await confirm({
      title: `Disconnect ${account.label}?`,
      body: 'Korvi removes its sign-in or key from this computer.',
      confirmLabel: 'Disconnect',
      danger: true,
    });
    if (yes && (await act(() => api.restDisconnect(account.id)))) reload();
  };

  const runMain = (s: RestService, kind: string) => {
    setError('');
    if (kind === 'consent') setConsentFor(s.id);
    else if (kind === 'key') setKeyFor((cur) => (cur === s.id ? null : s.id));
    else if (kind === 'connect') void signIn(s);
  };

  if (!services || services.length === 0) return error ? <p className="connector-detail bad" role="alert">{error}</p> : null;

  return (
    <div className="rest-services">
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      {restGroups.map(([group, text]) => (
        <section key={group} className="connector-family">
          <h3 id={`rest-${group.toLowerCase()}`}>{group}</h3>
          <p className="settings-copy">{text}</p>
          <div className="connector-grid">
            {curated
              .filter((c) => c.group === group)
              .map((c) => (
                <CuratedRow key={c.id} row={c} onChanged={reload} onError={(err) => setError(plainError(err))} onDisconnect={() => void disconnectCurated(c)} />
              ))}
            {services
              .filter((s) => s.group === group)
              .map((s) => {
                const [pill, tone] = restStatus(s);
                const action = restAction(s);
                const muted = s.off || s.status === 'not_possible';
                const guide = oauthAppGuides[s.id];
                const needsApp = !s.ready && !s.off && s.status !== 'not_possible' && !!guide;
                const connectOff = action.kind === 'connect' && !s.ready;
                const accounts = s.accounts ?? [];
                return (
                  <div key={s.id} className="rest-service">
                    <section className={muted ? 'connector-card site-card is-muted' : 'connector-card site-card'}>
                      <div className="connector-head">
                        <strong>{s.name}</strong>
                        <StatusPill label={pill} tone={tone} />
                      </div>
                      {s.description && <p>{s.description}</p>}
                      {(s.never ?? []).length > 0 && (
                        <p className="connector-detail">
                          <strong>Never built:</strong> {`${(s.never ?? []).join('; ')}.`}
                        </p>
                      )}
                      {(s.notes ?? []).map((n) => (
                        <p key={n} className="day-note">
                          {n}
                        </p>
                      ))}
                      {s.status !== 'connected' && s.needs && <p className="connector-detail">Needs: {s.needs}</p>}
                      {s.off_note && <p className="connector-detail">{s.off_note}</p>}
                      {!s.off && s.not_ready && <p className="connector-detail">{s.not_ready}</p>}
                      {needsApp && (
                        <DeveloperAppPanel guide={{ ...guide, steps: (s.setup ?? []).length ? (s.setup ?? []) : [DEFAULT_APP_STEP] }} onSaved={reload} />
                      )}
                      {accounts.map((a) => (
                        <p key={a.id} className="connector-detail">
                          {a.label}
                          {a.status !== 'connected' && ' · sign in again'}{' '}
                          <button type="button" className="link-button danger" onClick={() => void disconnect(a)}>
                            {' Disconnect'}
                          </button>
                        </p>
                      ))}
                      <div className="connector-actions">
                        {action.kind !== 'none' && (
                          <button type="button" className="primary-button" disabled={connectOff} onClick={() => runMain(s, action.kind)}>
                            <Link2 size={13} aria-hidden="true" /> {action.label}
                          </button>
                        )}
                        {accounts.length > 0 && (
                          <ManageButton
                            connector={s.id}
                            name={s.name}
                            onAdd={() => runMain(s, action.kind === 'key' ? 'key' : 'connect')}
                            onReconnect={() => runMain(s, action.kind === 'key' ? 'key' : 'connect')}
                            approvals={
                              (s.can_change ?? []).length
                                ? `Changes ask first: ${(s.can_change ?? []).join('; ')}.`
                                : 'Read-only: Korvi never changes anything here.'
                            }
                            onChanged={reload}
                          />
                        )}
                      </div>
                      <WhyNote when={connectOff}>{guide ? 'Needs a developer app first: the steps and the ID box are right below.' : s.not_ready || 'Not ready yet.'}</WhyNote>
                      {wait.waitingFor === s.id && <p className="connector-detail">Waiting for you to finish signing in in the browser…</p>}
                      {s.day && s.status === 'connected' && (
                        <div className="day-row">
                          <CalendarCheck size={13} aria-hidden="true" />
                          <span>{s.day_optional ? 'Include in “What do I need to deal with today?”' : 'Show in “What do I need to deal with today?”'}</span>
                          <Switch
                            checked={!!s.in_day}
                            label={`Include ${s.name} in Your day`}
                            onChange={(on) => void act(() => api.restDay(s.id, on)).then(reload)}
                          />
                        </div>
                      )}
                      {s.sensitive && s.consented && s.status !== 'not_possible' && (
                        <button type="button" className="link-button" onClick={() => void act(() => api.restConsent(s.id, false)).then(reload)}>
                          Withdraw my consent
                        </button>
                      )}
                    </section>
                    {consentFor === s.id && (
                      <HealthConsentCard
                        service={s}
                        onAgree={() => {
                          setConsentFor(null);
                          void act(() => api.restConsent(s.id, true)).then(reload);
                        }}
                        onCancel={() => setConsentFor(null)}
                      />
                    )}
                    {keyFor === s.id && (
                      <RestKeyForm
                        service={s}
                        onDone={() => {
                          setKeyFor(null);
                          reload();
                        }}
                        onError={(err) => setError(plainError(err))}
                      />
                    )}
                  </div>
                );
              })}
          </div>
        </section>
      ))}
    </div>
  );
}
