// The car: Tesla's sign-in, sharing the car's location, and the virtual key Korvi needs on the car.

import { Car, KeyRound } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { Switch } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { useInlineNotice } from '../kit/NoticeViews';
import { openWebLink } from '../kit/notices';
import { waitingForSignIn } from '../kit/texts';
import { VirtualKeyCard } from './ChatCards';
import { HOME_TEXT } from './texts';
import { useCardView } from './useCardView';

interface CarView {
  accounts?: { id: string; label: string; status?: string }[];
  cars?: { name?: string; line?: string }[];
  note?: string;
  location?: boolean;
  app_ready?: boolean;
  virtual_key?: Record<string, unknown>;
}

const loadCar = async () => (await api.car()) as CarView;

export function CarSection() {
  const confirm = useConfirm();
  const { view, setView, error, setError, reload, act } = useCardView(loadCar);
  const [keyShown, setKeyShown] = useState(false);
  const notice = useInlineNotice();
  if (!view) return null;

  const accounts = view.accounts ?? [];
  const connected = accounts.some((a) => a.status === 'connected');
  const disconnect = async (id: string) => {
    if (!(await confirm({ title: HOME_TEXT.teslaDisconnectTitle, body: HOME_TEXT.teslaDisconnectBody, confirmLabel: 'Disconnect', danger: true }))) return;
    await act(async () => {
      await api.carDisconnect(id);
      notice.say('Disconnected Tesla.');
      await reload();
    });
  };
  const connect = () =>
    act(async () => {
      const r = (await api.carConnect()) as { auth_url?: unknown } | null;
      if (openWebLink(r?.auth_url, setError)) notice.say(waitingForSignIn('Tesla') + HOME_TEXT.reopen);
    });

  return (
    <>
      <h3 id="car">
        <Car size={16} aria-hidden="true" />
        {HOME_TEXT.carHeading}
      </h3>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      <section className="connector-card site-card tesla-card">
        <div className="connector-head">
          <strong>Tesla</strong> <StatusPill label={connected ? HOME_TEXT.connected : HOME_TEXT.notConnected} tone={connected ? 'ok' : 'muted'} />
        </div>
        <p className="settings-copy">{HOME_TEXT.teslaWhat}</p>
        {view.note && <p className="muted">{view.note}</p>}
        {(view.cars ?? []).map((c, i) => (
          <p key={i}>{c.line}</p>
        ))}
        {accounts.map((a) => (
          <div key={a.id} className="site-row">
            <span>
              {a.label}
              {a.status !== 'connected' && HOME_TEXT.signInAgain}
            </span>
            <button type="button" className="link-button danger" onClick={() => void disconnect(a.id)}>
              {HOME_TEXT.disconnect}
            </button>
          </div>
        ))}
        {notice.node}
        <div className="site-row">
          <span>{HOME_TEXT.shareLocation}</span>
          <Switch
            checked={!!view.location}
            label={HOME_TEXT.shareLocationLabel}
            onChange={(on) => void act(async () => setView((await api.carLocation(on)) as CarView))}
          />
        </div>
        {connected ? (
          <>
            <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setKeyShown((s) => !s)}>
              <KeyRound size={14} aria-hidden="true" /> {keyShown ? HOME_TEXT.hide : HOME_TEXT.addKey}
            </button>
            {keyShown && <VirtualKeyCard card={view.virtual_key ?? {}} />}
          </>
        ) : (
          <button type="button" className="primary-button" disabled={!view.app_ready} onClick={() => void connect()}>
            {HOME_TEXT.teslaConnect}
          </button>
        )}
        {!view.app_ready && <p className="muted">{HOME_TEXT.teslaNotReady}</p>}
      </section>
    </>
  );
}
