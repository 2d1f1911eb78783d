// One social platform on the Connectors page: its status, what it asks before, its extras (the X
// limit, YouTube's permissions), its accounts and the sign-in button.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { WhyNote } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { DeveloperAppPanel } from '../kit/DeveloperAppPanel';
import { ManageButton } from '../kit/ManageAccounts';
import { withNotice } from '../kit/notices';
import { type PlatformView, accountLine, mainButtonLabel, money, platformStatusLine, platformTone, xCapToSend, X_CAP_MAX, youtubeFeatures } from './rules';
import { SOCIAL_TEXT as T, socialAppGuides } from './texts';
import { XSettingsPanel } from './XSettingsPanel';
import { YouTubeOptions } from './YouTubeOptions';

export interface PlatformCardProps {
  view: PlatformView;
  waiting: boolean;
  /** Starts the browser sign-in, with YouTube's permissions when given. */
  onSignIn: (features?: string | null) => void;
  reload: () => void;
  onError: (err: unknown) => void;
}

const MANAGE_IDS: Record<string, string> = { x: 'x_account', facebook: 'facebook_page', youtube: 'youtube_channel' };

function XLimit({ view, reload, onError }: Pick<PlatformCardProps, 'view' | 'reload' | 'onError'>) {
  const cap = typeof view.month_cap_usd === 'number' ? view.month_cap_usd : 5;
  const [text, setText] = useState(String(cap));
  const blur = async () => {
    const usd = xCapToSend(text, cap);
    if (usd === null) {
      // Nothing valid or new: the box shows the limit in force again.
      setText(String(cap));
      return;
    }
    setText(String(usd));
    try {
      await api.socialXCap(usd);
    } catch (err) {
      onError(err);
    }
    reload();
  };
  return (
    <p className="connector-detail x-limit">
      {`X charges per post: ${money(view.prices?.post, 3)} for a plain post, ${money(view.prices?.post_with_link, 2)} with a link. This month: ${money(view.month_spend_usd, 2)} of your`}{' '}
      ${' '}
      <input
        className="field"
        type="number"
        min={0}
        max={X_CAP_MAX}
        step={1}
        aria-label={T.xLimitLabel}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void blur()}
      />{' '}
      limit.
    </p>
  );
}

export function PlatformCard({ view, waiting, onSignIn, reload, onError }: PlatformCardProps) {
  const confirm = useConfirm();
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const accounts = view.accounts ?? [];
  const guide = socialAppGuides[view.key];
  const youtube = view.key === 'youtube';
  const features = youtube ? youtubeFeatures(unticked) : null;
  // With every YouTube permission unticked there is nothing to ask Google for.
  const nothingAllowed = youtube && features === null;
  const signIn = () => onSignIn(youtube ? features : undefined);

  const disconnect = async (a: { id: string; label: string }) => {
    const yes = await confirm({ title: `Disconnect ${a.label}?`, body: T.disconnectBody, confirmLabel: 'Disconnect', danger: true });
    if (!yes) return;
    await withNotice(api.socialDisconnect(a.id), 'Disconnected.', "Couldn't disconnect.");
    reload();
  };

  return (
    <section className={`connector-card site-card social-card social-${view.key}`}>
      <div className="connector-head">
        <strong>{view.key === 'facebook' ? 'Facebook Pages' : view.name}</strong>
        <StatusPill label={platformStatusLine(view)} tone={platformTone(view)} />
      </div>
      <p>{T.descriptions[view.key]}</p>
      {view.asks_before && (
        <p className="connector-detail">
          <strong>{T.asksBefore}</strong> {view.asks_before.replace(/^Asks before /, '')}
        </p>
      )}
      {view.key === 'x' && (
        <>
          <XSettingsPanel />
          <XLimit view={view} reload={reload} onError={onError} />
        </>
      )}
      {youtube && (
        <YouTubeOptions
          view={view}
          unticked={unticked}
          onTick={(key, on) =>
            setUnticked((cur) => {
              const next = new Set(cur);
              if (on) next.delete(key);
              else next.add(key);
              return next;
            })
          }
          onDay={(record) => void api.socialYoutubeDay(record).then(reload, onError)}
        />
      )}
      {view.key === 'instagram' && <p className="connector-detail">{T.instagramNote}</p>}
      {view.key === 'tiktok' && <p className="connector-detail">{view.direct_post ? T.tiktokDirect : T.tiktokDrafts}</p>}
      {accounts.map((a) => (
        <div key={a.id} className="social-account">
          <strong>{a.label}</strong>
          <p className="small">{accountLine(view, a)}</p>
          {a.status !== 'connected' && (
            <button type="button" className="primary-button" onClick={signIn} disabled={nothingAllowed}>
              {' Reconnect'}
            </button>
          )}
          <button type="button" className="link-button danger" onClick={() => void disconnect(a)}>
            {' Disconnect'}
          </button>
        </div>
      ))}
      <div className="connector-actions">
        <button type="button" className="primary-button" disabled={!view.app_ready || nothingAllowed} onClick={signIn}>
          {mainButtonLabel(view, waiting)}
        </button>
        {accounts.length > 0 && (
          <ManageButton
            connector={MANAGE_IDS[view.key] ?? view.key}
            name={view.name}
            onAdd={signIn}
            onReconnect={signIn}
            approvals={youtube ? T.youtubeApprovals : T.postApprovals}
            note={youtube ? view.quota?.line : undefined}
            onChanged={reload}
          />
        )}
      </div>
      <WhyNote when={!view.app_ready}>{youtube ? T.youtubeNeedsGoogle : T.needsApp(guide?.idLabel ?? 'app ID')}</WhyNote>
      <WhyNote when={!!view.app_ready && nothingAllowed}>{T.noFeatures}</WhyNote>
      {!view.app_ready && guide && <DeveloperAppPanel guide={{ ...guide, redirect: view.redirect_uri }} onSaved={reload} />}
    </section>
  );
}
