// The "Messaging" section of the Connectors page: one card per platform the backend lists, each
// with its accounts, its one action and the switches it offers.

import { MessageSquare } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { Switch, WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { DeveloperAppPanel } from '../kit/DeveloperAppPanel';
import { ManageButton } from '../kit/ManageAccounts';
import { connectorNotice, openWebLink, plainError } from '../kit/notices';
import { SIGN_IN_WAITS, useSignInWait } from '../kit/signInWait';
import { signInNotFinished } from '../kit/texts';
import { type MessagingAccount, type MessagingPlatform, messagingAccountLine, messagingAction, messagingStatus } from './rules';
import { MESSAGING_TEXT as T, messagingAppGuides } from './texts';
import '../social/social.css';

const asPlatforms = (r: unknown): MessagingPlatform[] => {
  const list = (r as { platforms?: unknown } | null)?.platforms;
  return Array.isArray(list) ? (list as MessagingPlatform[]) : [];
};

export function MessagingSection() {
  const confirm = useConfirm();
  const [platforms, setPlatforms] = useState<MessagingPlatform[] | null>(null);
  const [error, setError] = useState('');
  const [teamsChannels, setTeamsChannels] = useState(false);

  const load = useCallback(async () => {
    const list = asPlatforms(await api.messaging());
    setPlatforms(list);
    return list;
  }, []);
  const reload = useCallback(() => {
    load().catch((err) => setError(plainError(err)));
  }, [load]);
  useEffect(reload, [reload]);

  const wait = useSignInWait({
    pace: SIGN_IN_WAITS.messaging,
    check: async (key) => (await load()).some((p) => p.key === key && p.status === 'connected'),
    onTimeout: () => connectorNotice(signInNotFinished, true),
  });

  // Every action clears the line first and shows why it failed; a reply with platforms replaces the list.
  const act = async (action: () => Promise<unknown>, replaces = false) => {
    setError('');
    try {
      const r = await action();
      if (replaces) setPlatforms(asPlatforms(r));
      return r;
    } catch (err) {
      setError(plainError(err));
      return undefined;
    }
  };

  const connect = async (p: MessagingPlatform) => {
    const r = (await act(() => api.messagingConnect(p.key, p.key === 'teams' && teamsChannels))) as { auth_url?: string } | undefined;
    // A bot invitation ends on the service's own page; the user says when the bot is in.
    if (r?.auth_url && openWebLink(r.auth_url) && p.connect !== 'bot_invite') wait.start(p.key);
  };

  const disconnect = async (p: MessagingPlatform, a: MessagingAccount) => {
    const yes = await confirm({ title: `Disconnect ${p.name}?`, body: T.disconnectBody, confirmLabel: 'Disconnect', danger: true });
    if (yes && (await act(() => api.messagingDisconnect(a.id).then(() => true)))) reload();
  };

  if (!platforms) return error ? <p className="connector-detail bad" role="alert">{error}</p> : null;

  return (
    <section className="connector-family messaging">
      <h3 id="messaging">
        <MessageSquare size={15} aria-hidden="true" />
        {T.heading}
      </h3>
      <p className="settings-copy">{T.intro}</p>
      <p className="settings-copy">{T.privacy}</p>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      <div className="connector-grid sites-grid messaging-grid">
        {platforms.map((p) => {
          const [pill, tone] = messagingStatus(p);
          const action = messagingAction(p);
          const accounts = p.accounts ?? [];
          const guide = messagingAppGuides[p.key];
          const connected = p.status === 'connected';
          return (
            <section key={p.key} className={`connector-card site-card messaging-card${p.status === 'not_possible' ? ' is-muted' : ''}`} data-platform={p.key}>
              <div className="connector-head">
                <strong>{p.name}</strong>
                <StatusPill label={pill} tone={tone} />
              </div>
              {(p.notes ?? []).map((n) => (
                <p key={n} className="connector-detail">
                  {n}
                </p>
              ))}
              {accounts.map((a) => (
                <p key={a.id} className="connector-detail messaging-account">
                  {messagingAccountLine(p, a)}
                  {p.key !== 'gchat' && (
                    <button type="button" className="link-button danger" onClick={() => void disconnect(p, a)}>
                      {' Disconnect'}
                    </button>
                  )}
                </p>
              ))}
              {!p.ready && p.status !== 'not_possible' && p.not_ready && <p className="connector-detail">{p.not_ready}</p>}
              {!p.ready && guide && <DeveloperAppPanel guide={guide} onSaved={reload} />}
              {p.key === 'teams' && p.ready && (
                <label className="connector-detail">
                  <input className="kc-check" type="checkbox" checked={teamsChannels} onChange={(e) => setTeamsChannels(e.target.checked)} />
                  {T.teamsChannels}
                </label>
              )}
              <div className="connector-actions">
                {action && (
                  <button type="button" className="primary-button" disabled={!p.ready} onClick={() => void connect(p)}>
                    {action}
                  </button>
                )}
                {accounts.length > 0 && p.key !== 'gchat' && <ManageButton connector={p.key} name={p.name} approvals={T.approvals} onChanged={reload} />}
                {p.key === 'discord' && p.ready && (
                  <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void act(() => api.messagingDiscordServers(), true)}>
                    {T.discordAdded}
                  </button>
                )}
              </div>
              {action && <WhyNote when={!p.ready}>{guide ? T.needsApp : p.not_ready || T.notReady}</WhyNote>}
              {wait.waitingFor === p.key && <p className="connector-detail">{T.waiting}</p>}
              {p.key === 'whatsapp' && (
                <div className="day-row">
                  <span>{T.whatsappRow}</span>
                  <Switch checked={connected} label={T.whatsappSwitch} onChange={(on) => void act(() => api.messagingWhatsapp(on), true)} />
                </div>
              )}
              {p.can_announce && connected && (
                <label className="connector-detail">
                  <input className="kc-check" type="checkbox" checked={!!p.announce} onChange={(e) => void act(() => api.messagingAnnounce(p.key, e.target.checked), true)} />
                  {T.announce}
                </label>
              )}
            </section>
          );
        })}
      </div>
    </section>
  );
}
