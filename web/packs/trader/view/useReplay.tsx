// The replay of how a chart read's setup formed, played through the chart controller one bar every
// 110 ms, and its bar of controls.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { ChartController } from '../chart/ChartController';
import type { DrawingObject } from '../drawings/objects';
import { REPLAY_EVERY_MS, replayProgress, replayWindow, stepReplay, type Replay } from './replay';
import { CHART_TEXTS as T } from './texts';

export function useReplay(ctl: ChartController | null, drawings: readonly DrawingObject[] | undefined, key: string) {
  const [replay, setReplay] = useState<Replay | null>(null);
  const running = useRef(false);
  running.current = replay !== null;

  const stop = useCallback(() => {
    if (!running.current) return;
    setReplay(null);
    ctl?.setReplay(null, null);
    ctl?.resetView();
  }, [ctl]);

  const start = useCallback(() => {
    if (!ctl) return;
    const r = replayWindow(ctl.barTimesMs, drawings ?? []);
    if (!r) return;
    setReplay(r);
    ctl.showRange(r.start - 20, r.start + (r.end - r.start + 30));
  }, [ctl, drawings]);

  // A new symbol, market or timeframe ends any replay.
  const shownKey = useRef(key);
  useEffect(() => {
    if (shownKey.current === key) return;
    shownKey.current = key;
    stop();
  }, [key, stop]);

  // The controller shows the bars up to the cursor and the drawings valid by the end of its bar.
  useEffect(() => {
    if (!ctl || !replay) return;
    const times = ctl.barTimesMs;
    const at = times[replay.cursor] ?? 0;
    ctl.setReplay(replay.cursor, at + ctl.stepMs - 1);
  }, [ctl, replay]);

  const playing = replay?.playing ?? false;
  useEffect(() => {
    if (!playing) return;
    const timer = setInterval(() => setReplay((r) => (r ? stepReplay(r, 1) : r)), REPLAY_EVERY_MS);
    return () => clearInterval(timer);
  }, [playing]);

  const controls = {
    back: () => setReplay((r) => (r ? { ...stepReplay(r, -1), playing: false } : r)),
    forward: () => setReplay((r) => (r ? { ...stepReplay(r, 1), playing: false } : r)),
    toggle: () => setReplay((r) => (r ? (r.playing ? { ...r, playing: false } : r.cursor >= r.end ? { ...r, cursor: r.start, playing: true } : { ...r, playing: true }) : r)),
    done: stop,
  };
  return { replay, start, controls };
}

export function ReplayBar({ replay, controls }: { replay: Replay; controls: ReturnType<typeof useReplay>['controls'] }) {
  const pct = Math.round(replayProgress(replay) * 100);
  return (
    <div role="group" aria-label={T.replayGroup} className="tc-replay" data-cursor={replay.cursor - replay.start} data-length={replay.end - replay.start}>
      <button className="kc-btn kc-dark kc-small" type="button" aria-label={T.back} title={T.back} onClick={controls.back}>
        ◀
      </button>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={controls.toggle}>
        {replay.playing ? T.pause : T.play}
      </button>
      <button className="kc-btn kc-dark kc-small" type="button" aria-label={T.forward} title={T.forward} onClick={controls.forward}>
        ▶
      </button>
      <span className="tc-replay-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct}>
        <span style={{ width: `${pct}%` }} />
      </span>
      <span className="trader-muted">{T.replayNote}</span>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={controls.done}>
        {T.done}
      </button>
    </div>
  );
}
