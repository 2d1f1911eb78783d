// The Talk bar while Talk is on: how Korvi is listening, his voice waking, an unstable connection,
// the offer of this computer's listening for now, the mode choice and, in hold mode, the hold hint.

import { useEffect, useState } from 'react';
import { useStoreVersion } from '../../core/stores';
import { listeningStatus, OFFER_TEXT, voiceConnectionTracker } from '../input';
import { voiceWake } from '../replies';
import { holdHint, holdKeyLabel, TALK_BAR, TALK_MODES, talkBarListening, talkSettings } from '../settings';
import type { TalkEngine, TalkView } from '../engine';

const REFRESH_MS = 1_000;

export function TalkBar({ engine, view }: { engine: TalkEngine; view: TalkView }) {
  const tracker = voiceConnectionTracker();
  useStoreVersion(listeningStatus());
  useStoreVersion(tracker);
  useStoreVersion(talkSettings());
  const [, tick] = useState(0);
  useEffect(() => voiceWake.subscribe(() => tick((n) => n + 1)), []);
  // The waking and unstable lines count seconds.
  useEffect(() => {
    const t = setInterval(() => tick((n) => n + 1), REFRESH_MS);
    return () => clearInterval(t);
  }, []);
  const settings = talkSettings().read();
  const listening = talkBarListening(listeningStatus().get(), null);
  const waking = voiceWake.line();
  const unstable = tracker.line();
  return (
    <div className="talk-bar-line" data-testid="talk-bar">
      <span className={listening.fallback ? 'talk-bar-listening fallback' : 'talk-bar-listening'}>{listening.text}</span>
      {waking && <span className="talk-bar-waking">{waking}</span>}
      {unstable && <span className="talk-bar-unstable">{unstable}</span>}
      {tracker.offerPending && (
        <span className="talk-bar-offer">
          {OFFER_TEXT}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.useMacForNow()}>
            {TALK_BAR.useMac}
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => tracker.dismissOffer()}>
            {TALK_BAR.notNow}
          </button>
        </span>
      )}
      {tracker.macForNow && (
        <span className="talk-bar-offer">
          {TALK_BAR.macForNow}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.useKorviAgain()}>
            {TALK_BAR.useKorvi}
          </button>
        </span>
      )}
      <span className="talk-bar-modes" role="group" aria-label="Talk mode">
        {TALK_MODES.map((m) => (
          <button
            className="kc-plain"
            key={m.mode}
            type="button"
            title={m.description}
            aria-pressed={settings.mode === m.mode}
            onClick={() => void talkSettings().update({ mode: m.mode })}
          >
            {m.name}
          </button>
        ))}
      </span>
      {view.holdMode && (
        <span className="talk-bar-hold">
          {holdHint(view.held, holdKeyLabel(settings.holdKey))}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.talkOff()}>
            {TALK_BAR.turnOff}
          </button>
        </span>
      )}
    </div>
  );
}
