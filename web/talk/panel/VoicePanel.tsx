// The voice panel in Settings: which engines listen and speak, the voice test, Talk mode with its
// hold key or learned voice level, the speaking speed and the microphone.

import { LoaderCircle } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { useStoreVersion } from '../../core/stores';
import { listeningStatus, pageCaptureDeps, readEngineReport, voiceConnectionTracker, type CaptureDeps, type VoiceEngineReport } from '../input';
import { readSpeed, speedLabel, writeSpeed } from '../replies';
import { SPEED_MAX, SPEED_MIN } from '../replies/speed';
import { micDevice, panelStatusTexts, softenProviderNames, talkSettings, VOICE_PANEL, type MicDeviceStore, type TalkSettingsStore } from '../settings';
import { MicRow } from './MicRow';
import { TalkModeRows } from './TalkModeRows';
import { runVoiceTest } from './voiceTest';
import './panel.css';

const SPEED_STEP = 0.05;

/** What the panel works with; each defaults to the page's own. */
export interface VoicePanelDeps {
  capture?: CaptureDeps;
  settings?: TalkSettingsStore;
  mic?: MicDeviceStore;
  readReport?: () => Promise<VoiceEngineReport | null>;
  voiceTest?: () => Promise<string>;
  storage?: Storage | null;
}

function resolve(deps: VoicePanelDeps = {}): Required<Omit<VoicePanelDeps, 'storage'>> & { storage?: Storage | null } {
  return {
    capture: deps.capture ?? pageCaptureDeps(),
    settings: deps.settings ?? talkSettings(),
    mic: deps.mic ?? micDevice(),
    readReport: deps.readReport ?? readEngineReport,
    voiceTest: deps.voiceTest ?? runVoiceTest,
    storage: deps.storage,
  };
}

function VoiceTestRow({ run }: { run: () => Promise<string> }) {
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const test = async () => {
    setBusy(true);
    setAnswer(null);
    const text = await run();
    if (!live.current) return;
    setAnswer(text);
    setBusy(false);
  };

  return (
    <div className="voice-test">
      <button type="button" className="web-button" disabled={busy} aria-busy={busy} onClick={() => void test()}>
        {busy && <LoaderCircle size={14} aria-hidden="true" className="spin" />} {VOICE_PANEL.testVoice}
      </button>
      <p className="voice-test-answer" role="status">
        {answer ?? ''}
      </p>
    </div>
  );
}

function SpeedRow({ storage }: { storage?: Storage | null }) {
  const id = useId();
  const [speed, setSpeed] = useState(() => readSpeed(storage));
  return (
    <div className="settings-row voice-speed">
      <label htmlFor={id}>
        <strong>{VOICE_PANEL.speakingSpeed}</strong>
      </label>
      <span className="voice-speed-control">
        <input
          className="kc-range"
          id={id}
          type="range"
          min={SPEED_MIN}
          max={SPEED_MAX}
          step={SPEED_STEP}
          value={speed}
          onChange={(e) => setSpeed(writeSpeed(Number(e.currentTarget.value), storage))}
        />
        <output htmlFor={id}>{speedLabel(speed)}</output>
      </span>
    </div>
  );
}

export function VoicePanel({ deps }: { deps?: VoicePanelDeps }) {
  const [d] = useState(() => resolve(deps));
  const status = listeningStatus();
  const tracker = voiceConnectionTracker();
  useStoreVersion(status);
  useStoreVersion(tracker);
  useStoreVersion(d.settings);

  // The report is read once per opening; a failure reads as no report.
  const [report, setReport] = useState<VoiceEngineReport | null>(null);
  useEffect(() => {
    let live = true;
    void d.readReport().then((r) => {
      if (live) setReport(r);
    });
    return () => {
      live = false;
    };
  }, [d]);

  const texts = panelStatusTexts(status.get(), report, tracker.drops.length);
  const current = d.settings.read();
  return (
    <section className="settings-section voice-panel" data-testid="voice-panel">
      <h3>Voice</h3>
      <p className="voice-engines" data-testid="voice-engines">
        {texts.engines}
      </p>
      <p className="why">{softenProviderNames(VOICE_PANEL.cloudVoice)}</p>
      <p className="why" data-testid="voice-drops">
        {texts.drops}
      </p>
      {texts.listenerNote && <p className="why">{texts.listenerNote}</p>}
      {texts.speakerNote && <p className="why">{texts.speakerNote}</p>}
      <VoiceTestRow run={d.voiceTest} />
      <p className="why">{VOICE_PANEL.approvalsCard}</p>
      <TalkModeRows settings={d.settings} current={current} mic={d.mic} capture={d.capture} />
      <SpeedRow storage={d.storage} />
      <MicRow mic={d.mic} capture={d.capture} />
    </section>
  );
}
