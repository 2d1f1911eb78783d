// The Talk controls under the chat: the mic button between its two waveforms, mute, the voice
// replies switch and the caption; the live bubble, the turns that were not sent, Korvi's short
// answers, the voice problem line and the way back to typing.

import { useEffect, useRef } from 'react';
import { Mic, MicOff, Volume2, VolumeX, X } from 'lucide-react';
import { micMute } from '../listening';
import { TalkNoticeDialog } from '../panel/NoticeDialog';
import { softenProviderNames } from '../settings';
import type { TalkEngine, TalkView } from '../engine';
import { TalkBar } from './TalkBar';
import { BARS_PER_SIDE, barScale, caption, dockState, levelTarget, micDisabled, micLabel, nextLevel, PHASE_STEP, repliesTitle, type DockFacts } from './rules';
import './talk.css';

function reducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Bars on both sides of the button; drawn straight onto the elements, not through renders. */
function Waveform({ engine, live, children }: { engine: TalkEngine; live: boolean; children: React.ReactNode }) {
  const left = useRef<HTMLSpanElement[]>([]);
  const right = useRef<HTMLSpanElement[]>([]);
  useEffect(() => {
    let shown = 0;
    let phase = 0;
    let frame = 0;
    const reduced = reducedMotion();
    const off = engine.onLevel((db) => {
      shown = nextLevel(shown, levelTarget(db));
    });
    const draw = () => {
      if (!reduced) phase += PHASE_STEP;
      for (let i = 0; i < BARS_PER_SIDE; i++) {
        const scale = `scaleY(${barScale(live ? shown : 0, i, phase, reduced, live).toFixed(3)})`;
        // The left side counts outwards from the button too.
        if (left.current[BARS_PER_SIDE - 1 - i]) left.current[BARS_PER_SIDE - 1 - i].style.transform = scale;
        if (right.current[i]) right.current[i].style.transform = scale;
      }
      // Resting bars do not move: drawn once, they ask for no more frames, so an idle dock
      // costs the page nothing while the user types.
      if (live) frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      off();
      cancelAnimationFrame(frame);
    };
  }, [engine, live]);
  const bars = (into: React.RefObject<HTMLSpanElement[]>) =>
    Array.from({ length: BARS_PER_SIDE }, (_, i) => (
      <span
        key={i}
        className="talk-bar"
        ref={(el) => {
          if (el) into.current[i] = el;
        }}
      />
    ));
  return (
    <>
      <span className="talk-wave" aria-hidden="true">
        {bars(left)}
      </span>
      {children}
      <span className="talk-wave" aria-hidden="true">
        {bars(right)}
      </span>
    </>
  );
}

export function TalkDock({ engine, view, replying }: { engine: TalkEngine; view: TalkView; replying: boolean }) {
  const facts: DockFacts = { ...view, replying };
  const state = dockState(view);
  const label = micLabel(facts);
  const disabled = micDisabled(facts);
  const hold = view.holdMode;
  const pointer = hold
    ? {
        onPointerDown: () => void engine.hold(),
        onPointerUp: () => engine.release(),
        onPointerLeave: () => engine.release(),
      }
    : { onClick: () => void engine.pressTalk() };

  return (
    <div className="talk-area" data-testid="talk-area">
      {view.voiceProblem && (
        <div className="error-banner" role="alert" data-testid="voice-problem">
          <span>{softenProviderNames(view.voiceProblem)}</span>
          <button type="button" className="icon-btn" aria-label="Dismiss" onClick={() => engine.clearVoiceProblem()}>
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      )}
      {view.answer && (
        <p className="notice-line talk-answer" role="status" data-testid="talk-answer">
          {softenProviderNames(view.answer)}
        </p>
      )}
      {view.heard && (
        <p className="talk-heard" data-testid="talk-heard">
          Heard: “{view.heard}”
        </p>
      )}
      {view.ignored.map((t) => (
        <div key={t.id} className="talk-ignored" data-testid="talk-ignored">
          <span className="talk-ignored-text">{t.text}</span>
          <span className="talk-ignored-note">{t.note}</span>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.useIgnored(t.id)}>
            Use it anyway
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.dismissIgnored(t.id)}>
            Dismiss
          </button>
        </div>
      ))}
      {view.talk && <TalkBar engine={engine} view={view} />}
      {(view.liveText || view.waitingForMore) && (
        <div className="message-row user talk-live" data-testid="talk-live">
          <div className="talk-live-text">{view.liveText}</div>
          {view.waitingForMore && (
            <div className="talk-waiting">
              Still listening…{' '}
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => engine.sendNow()}>
                Send now
              </button>
            </div>
          )}
        </div>
      )}
      <div className="talk-dock" data-tour="talk" data-state={state} data-testid="talk-dock">
        <Waveform engine={engine} live={view.listening}>
          <button
          type="button"
          className={`kc-plain talk-mic ${state}`}
          aria-label={label}
          title={label}
          aria-pressed={view.talk}
          disabled={disabled}
          data-testid="talk-mic"
          {...pointer}
        >
          <Mic size={18} aria-hidden="true" />
          </button>
        </Waveform>
        {view.talk && (
          <button
            type="button"
            className="icon-btn talk-mute"
            aria-label={micMute().label}
            title={micMute().label}
            aria-pressed={view.muted}
            onClick={() => micMute().toggle()}
          >
            {view.muted ? <MicOff size={15} aria-hidden="true" /> : <Mic size={15} aria-hidden="true" />}
          </button>
        )}
        <button
          type="button"
          role="switch"
          className="kc-plain talk-replies"
          aria-checked={view.voiceReplies}
          disabled={!view.audioOutput}
          title={repliesTitle(view.audioOutput, view.voiceReplies, view.voiceName)}
          onClick={() => engine.setVoiceReplies(!view.voiceReplies)}
          data-testid="talk-replies"
        >
          {view.voiceReplies ? <Volume2 size={14} aria-hidden="true" /> : <VolumeX size={14} aria-hidden="true" />} Voice replies{' '}
          <span className="talk-replies-state">{view.voiceReplies ? 'On' : 'Off'}</span>
        </button>
        <span className="talk-caption" data-testid="talk-caption">
          {caption(facts)}
        </span>
        {(view.talk || view.speaking) && (
          <span className="talk-hints">
            {view.talk && (
              <button className="kc-btn kc-dark kc-small" type="button" title="End voice chat and go back to typing" onClick={() => engine.talkOff()}>
                Back to typing
              </button>
            )}
            {view.speaking && (
              <button className="kc-btn kc-dark kc-small" type="button" title="Stop Korvi speaking" onClick={() => engine.stopSpeaking('user_stop')}>
                Stop voice
              </button>
            )}
          </span>
        )}
      </div>
      {view.noticeOpen && <TalkNoticeDialog onAccept={() => engine.acceptNotice()} onClose={() => engine.dismissNotice()} />}
    </div>
  );
}
