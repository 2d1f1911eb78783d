// Google Nest: its connection, and the camera events it keeps with the picture or clip on demand.

import { Camera } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { StatusPill } from '../catalog/ConnectorCard';
import { useInlineNotice } from '../kit/NoticeViews';
import { openWebLink } from '../kit/notices';
import { waitingForSignIn } from '../kit/texts';
import { shortWhen } from './homeText';
import { HOME_TEXT, NEST_KINDS, nestKept } from './texts';
import { useCardView } from './useCardView';

interface NestEvent {
  id: string;
  kind?: string;
  device?: string;
  device_id: string;
  event_id: string;
  at?: string;
  clip?: boolean;
}

interface NestView {
  connected?: boolean;
  client_ready?: boolean;
  project_id?: string;
  keep_days?: number;
  events?: NestEvent[];
}

/** A picture, or a muted clip when the backend answered with a video. */
export function CameraMedia({ url }: { url: string }) {
  if (url.startsWith('data:video')) return <video src={url} controls autoPlay muted className="camera-media" />;
  return <img src={url} alt={HOME_TEXT.snapshot} className="camera-media" />;
}

const loadNest = async () => (await api.nest()) as NestView;

export function NestCard() {
  const confirm = useConfirm();
  const { view, error, setError, reload, act } = useCardView(loadNest);
  const [media, setMedia] = useState<Record<string, string>>({});
  const notice = useInlineNotice();
  if (!view) return null;

  const show = (e: NestEvent) =>
    act(async () => {
      const r = (await api.nestEventImage(e.device_id, e.event_id)) as { url?: unknown } | null;
      if (typeof r?.url === 'string') setMedia((m) => ({ ...m, [e.id]: r.url as string }));
    });
  const connect = () =>
    act(async () => {
      const r = (await api.nestConnect()) as { auth_url?: unknown } | null;
      if (openWebLink(r?.auth_url, setError)) notice.say(waitingForSignIn(HOME_TEXT.nestName) + HOME_TEXT.reopen);
    });
  const disconnect = async () => {
    if (!(await confirm({ title: HOME_TEXT.nestDisconnectTitle, body: HOME_TEXT.nestDisconnectBody, confirmLabel: 'Disconnect', danger: true }))) return;
    await act(async () => {
      await api.nestDisconnect();
      notice.say('Disconnected Google Nest.');
      setMedia({});
      await reload();
    });
  };

  const events = view.events ?? [];
  const ready = !!view.client_ready && !!view.project_id;
  return (
    <section className="connector-card site-card nest-card">
      <div className="connector-head">
        <strong>{HOME_TEXT.nestName}</strong>{' '}
        <StatusPill label={view.connected ? HOME_TEXT.connected : HOME_TEXT.notConnected} tone={view.connected ? 'ok' : 'muted'} />
      </div>
      <p className="settings-copy">{HOME_TEXT.nestWhat}</p>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      {view.connected && (
        <>
          <p className="settings-copy">{nestKept(view.keep_days)}</p>
          {events.length === 0 && <p className="muted">{HOME_TEXT.nestNone}</p>}
          <ul className="nest-events">
            {events.slice(0, 6).map((e) => (
              <li key={e.id} data-testid="nest-event">
                <Camera size={14} aria-hidden="true" /> {NEST_KINDS[e.kind ?? ''] ?? 'Motion'} · {e.device} · {shortWhen(e.at)}{' '}
                {media[e.id] ? (
                  <CameraMedia url={media[e.id]} />
                ) : (
                  <button type="button" className="link-button" onClick={() => void show(e)}>
                    {e.clip ? HOME_TEXT.nestClip : HOME_TEXT.nestPicture}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
      {notice.node}
      {view.connected ? (
        <button type="button" className="link-button danger" onClick={() => void disconnect()}>
          {HOME_TEXT.disconnect}
        </button>
      ) : (
        <>
          <button type="button" className="primary-button" disabled={!ready} onClick={() => void connect()}>
            {HOME_TEXT.nestConnect}
          </button>
          {!ready && <p className="muted">{HOME_TEXT.nestNotReady}</p>}
        </>
      )}
    </section>
  );
}
