// The Talk mode choice with the row that belongs to the chosen mode: the hold key in hold mode,
// "Learn my voice level" otherwise.

import { useEffect, useId, useState } from 'react';
import type { CaptureDeps } from '../input';
import {
  Calibration,
  calibrationButton,
  calibrationNote,
  HOLD_KEYS,
  TALK_MODES,
  VOICE_PANEL,
  type CalibrationView,
  type HoldKey,
  type MicDeviceStore,
  type TalkSettings,
  type TalkSettingsStore,
} from '../settings';
import { LevelMeter } from './LevelMeter';

const IDLE: CalibrationView = { phase: 'idle', levelDb: null, message: null, result: null };

interface RowProps {
  settings: TalkSettingsStore;
  current: TalkSettings;
}

function HoldKeyRow({ settings, current }: RowProps) {
  const id = useId();
  return (
    <div className="settings-row voice-hold-key">
      <div className="settings-row-text">
        <label htmlFor={id}>
          <strong>{VOICE_PANEL.holdRow}</strong>
        </label>
        <p className="why">{VOICE_PANEL.holdRowNote}</p>
      </div>
      <select className="field" id={id} value={current.holdKey} onChange={(e) => settings.update({ holdKey: e.currentTarget.value as HoldKey })}>
        {HOLD_KEYS.map((k) => (
          <option key={k.code} value={k.code}>
            {k.label}
          </option>
        ))}
      </select>
    </div>
  );
}

// The run owns its own microphone: leaving the row (panel closed, hold mode chosen) stops it.
function CalibrationRow({ settings, current, mic, capture }: RowProps & { mic: MicDeviceStore; capture: CaptureDeps }) {
  const [view, setView] = useState<CalibrationView>(IDLE);
  const [run] = useState(() => new Calibration(capture, (thresholdDb) => settings.update({ thresholdDb }), setView));
  useEffect(() => () => run.stop(), [run]);

  const running = view.phase !== 'idle';
  const learned = current.thresholdDb !== null;
  const forget = () => {
    settings.update({ thresholdDb: null });
    run.stop(); // the last result no longer holds
  };

  return (
    <div className="settings-row voice-calibration" data-phase={view.phase}>
      <div className="settings-row-text">
        <p className="why">{calibrationNote(current.thresholdDb)}</p>
        {running && <LevelMeter db={view.levelDb} label="Voice level" />}
        <p className="voice-result" role="status" data-learned={view.result?.learned ?? undefined}>
          {view.message ?? ''}
        </p>
      </div>
      <div className="voice-row-actions">
        <button type="button" className="web-button" onClick={() => void run.press(mic.read())}>
          {calibrationButton(running, learned)}
        </button>
        {learned && !running && (
          <button type="button" className="web-button" onClick={forget}>
            {VOICE_PANEL.forget}
          </button>
        )}
      </div>
    </div>
  );
}

export function TalkModeRows(props: RowProps & { mic: MicDeviceStore; capture: CaptureDeps }) {
  const { settings, current } = props;
  const name = useId();
  return (
    <div className="voice-talk-mode">
      <fieldset className="radio-group talk-modes">
        <legend>{VOICE_PANEL.talkMode}</legend>
        {TALK_MODES.map((m) => (
          <label key={m.mode} className="radio-row talk-mode-row">
            <input className="kc-check" type="radio" name={name} value={m.mode} checked={current.mode === m.mode} onChange={() => settings.update({ mode: m.mode })} />
            <span>
              <strong>{m.name}</strong>
              <small className="why">{m.description}</small>
            </span>
          </label>
        ))}
      </fieldset>
      {current.mode === 'hold' ? <HoldKeyRow {...props} /> : <CalibrationRow {...props} />}
      <p className="why">{VOICE_PANEL.whoseVoice}</p>
      <p className="why">{VOICE_PANEL.approvalsNote}</p>
    </div>
  );
}
