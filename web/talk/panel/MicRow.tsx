// The microphone row: which input Korvi listens with, and a live check of its level.

import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { useStoreVersion } from '../../core/stores';
import type { CaptureDeps } from '../input';
import { MIC_ROW_TEXT, MicCheck, micChoices, micVerdict, VOICE_PANEL, type MicCheckView, type MicChoice, type MicDeviceStore } from '../settings';
import { LevelMeter } from './LevelMeter';

const NOT_CHECKING: MicCheckView = { checking: false, levelDb: null, loudestDb: null };

export function MicRow({ mic, capture }: { mic: MicDeviceStore; capture: CaptureDeps }) {
  useStoreVersion(mic);
  const chosen = mic.read();
  const id = useId();
  const [choices, setChoices] = useState<MicChoice[]>(() => micChoices([]));
  const [view, setView] = useState<MicCheckView>(NOT_CHECKING);
  const [check] = useState(() => new MicCheck(capture, setView));
  const live = useRef(true);

  // Labels only come with permission, so the list is read again once a check has the microphone.
  const readList = useCallback(async () => {
    try {
      const devices = await capture.mediaDevices?.enumerateDevices?.();
      if (devices && live.current) setChoices(micChoices(devices));
    } catch {
      // the default stays choosable
    }
  }, [capture]);

  useEffect(() => {
    live.current = true;
    void readList();
    return () => {
      live.current = false;
      check.stop();
    };
  }, [check, readList]);

  const choose = (value: string) => {
    mic.choose(value || null);
    check.reset();
  };

  const toggleCheck = async () => {
    if (check.view.checking) return check.stop();
    await check.start(mic.read());
    await readList();
  };

  const verdict = view.loudestDb === null ? 'before' : micVerdict(view.loudestDb);
  return (
    <div className="settings-row voice-mic">
      <div className="settings-row-text">
        <label htmlFor={id}>
          <strong>Microphone</strong>
        </label>
        <p className="why">{MIC_ROW_TEXT}</p>
        <select className="field" id={id} value={chosen ?? ''} onChange={(e) => choose(e.currentTarget.value)}>
          {choices.map((c) => (
            <option key={c.id ?? ''} value={c.id ?? ''}>
              {c.label}
            </option>
          ))}
        </select>
        {view.checking && <LevelMeter db={view.levelDb} label="Microphone level" />}
        <p className="voice-verdict" role="status" data-verdict={verdict}>
          {check.verdictText()}
        </p>
      </div>
      <div className="voice-row-actions">
        <button type="button" className="web-button" onClick={() => void toggleCheck()}>
          {view.checking ? VOICE_PANEL.stopChecking : VOICE_PANEL.checkMic}
        </button>
      </div>
    </div>
  );
}
