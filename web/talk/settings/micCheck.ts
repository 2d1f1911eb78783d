// The microphone row in Settings: the list of inputs and a live check of the chosen one.

import { analyserDb, openMicStream, stopTracks, type CaptureDeps } from '../input/mic/capture';
import { pageClock, type TimerId } from '../input/env';

export const CHECK_TICK_MS = 80;

export const MIC_ROW_TEXT =
  "The input Korvi listens with. On a laptop, the built-in microphone plus the speakers can pick up Korvi's own voice; a headset avoids that.";

export interface MicChoice {
  id: string | null;
  label: string;
}

export function micChoices(devices: Pick<MediaDeviceInfo, 'kind' | 'label' | 'deviceId'>[]): MicChoice[] {
  const inputs = devices.filter((d) => d.kind === 'audioinput');
  return [{ id: null, label: "This computer's default" }, ...inputs.map((d, i) => ({ id: d.deviceId, label: d.label || `Microphone ${i + 1}` }))];
}

export type MicVerdict = 'silent' | 'quiet' | 'loud' | 'good';

export function micVerdict(loudestDb: number): MicVerdict {
  if (loudestDb < -60) return 'silent';
  if (loudestDb < -32) return 'quiet';
  if (loudestDb > -6) return 'loud';
  return 'good';
}

export const VERDICT_TEXTS: Record<MicVerdict | 'before', string> = {
  before: 'Press \u201cCheck the microphone\u201d, then say a sentence.',
  silent:
    "Nothing is coming in. Check that this is the microphone you mean (the picker above) and that Korvi Control is allowed to use it in your desktop's privacy or sound settings.",
  quiet: 'Quiet. Korvi may mishear you. Move closer to the microphone or pick a headset.',
  loud: 'Very loud. The sound may be distorting. Move back a little or turn the input volume down.',
  good: 'Good. This level is fine for listening.',
};

export interface MicCheckView {
  checking: boolean;
  levelDb: number | null;
  loudestDb: number | null;
}

export class MicCheck {
  view: MicCheckView = { checking: false, levelDb: null, loudestDb: null };
  private stream: MediaStream | null = null;
  private ctx: AudioContext | null = null;
  private timer: TimerId | null = null;
  private run = 0;

  constructor(
    private readonly deps: CaptureDeps,
    private readonly onChange: (view: MicCheckView) => void = () => {},
  ) {}

  verdictText(): string {
    return this.view.loudestDb === null ? VERDICT_TEXTS.before : VERDICT_TEXTS[micVerdict(this.view.loudestDb)];
  }

  async start(deviceId: string | null): Promise<void> {
    this.stop();
    const run = ++this.run;
    this.set({ checking: true, levelDb: null, loudestDb: null });
    try {
      const stream = await openMicStream(this.deps.mediaDevices, deviceId);
      if (run !== this.run) return stopTracks(stream);
      this.stream = stream;
      const ctx = this.deps.audioContext();
      if (!ctx) throw new Error('Web Audio is not available');
      this.ctx = ctx;
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 1024;
      ctx.createMediaStreamSource(stream).connect(analyser);
      const buf = new Float32Array(1024);
      this.timer = (this.deps.clock ?? pageClock).setInterval(() => {
        const db = analyserDb(analyser, buf);
        this.set({ checking: true, levelDb: db, loudestDb: Math.max(db, this.view.loudestDb ?? -Infinity) });
      }, CHECK_TICK_MS);
    } catch {
      if (run !== this.run) return;
      this.release();
      this.set({ checking: false, levelDb: null, loudestDb: -100 });
    }
  }

  /** Stops checking; the verdict stays. */
  stop(): void {
    this.run += 1;
    const was = this.view.checking;
    this.release();
    if (was) this.set({ ...this.view, checking: false });
  }

  /** A new device was chosen: stop and forget the verdict. */
  reset(): void {
    this.stop();
    this.set({ checking: false, levelDb: null, loudestDb: null });
  }

  private release(): void {
    if (this.timer !== null) (this.deps.clock ?? pageClock).clearInterval(this.timer);
    this.timer = null;
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    void this.ctx?.close().catch(() => {});
    this.ctx = null;
  }

  private set(view: MicCheckView): void {
    this.view = view;
    this.onChange(view);
  }
}
