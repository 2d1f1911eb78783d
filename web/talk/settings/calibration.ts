// "Learn my voice level": 5 seconds of talking, 5 of quiet, and a threshold between the two that
// keeps the user's voice and drops the room.

import { MicCapture, type CaptureDeps } from '../input/mic/capture';
import { pageClock, type TimerId } from '../input/env';

export const PHASE_MS = 5_000;
const MIN_LEVELS = 20;

export const CALIBRATION_TEXTS = {
  micFailed: "Korvi couldn't open the microphone. Allow it in your desktop's privacy or sound settings.",
  talk: 'Talk normally for 5 seconds\u2026',
  quiet: 'Now stay quiet for 5 seconds\u2026',
  tooLittle: "There wasn't enough sound to measure. Try again.",
  tooClose: 'Your voice was barely louder than the room. Move closer to the microphone and try again.',
};

/** The sorted list's element at round((n − 1)·p), bounded to the list. */
export function quantile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  const i = Math.min(sorted.length - 1, Math.max(0, Math.round((sorted.length - 1) * p)));
  return sorted[i];
}

export type CalibrationResult =
  | { learned: true; thresholdDb: number; roomDb: number; speechDb: number; text: string }
  | { learned: false; text: string };

export function computeCalibration(speech: number[], quiet: number[]): CalibrationResult {
  if (speech.length < MIN_LEVELS || quiet.length < MIN_LEVELS) return { learned: false, text: CALIBRATION_TEXTS.tooLittle };
  const median = quantile(speech, 0.5);
  const speechDb = quantile(
    speech.filter((l) => l >= median),
    0.5,
  );
  const roomDb = quantile(quiet, 0.9);
  if (speechDb - roomDb < 10) return { learned: false, text: CALIBRATION_TEXTS.tooClose };
  const raw = Math.min(speechDb - 6, Math.max(roomDb + 6, speechDb - 12));
  const thresholdDb = Math.round(Math.max(-60, Math.min(-25, raw)) * 10) / 10;
  return {
    learned: true,
    thresholdDb,
    roomDb,
    speechDb,
    text: `Done. Korvi now ignores anything quieter than your voice (${Math.round(thresholdDb)} dB; the room is about ${Math.round(roomDb)} dB).`,
  };
}

/** The meter's fill for a level: −70 dB empty, −6 dB full. */
export const meterFill = (db: number): number => Math.max(0, Math.min(1, (db + 70) / 64));

export function calibrationNote(thresholdDb: number | null): string {
  const head =
    thresholdDb === null
      ? "Not learned yet: Korvi uses the room's own level."
      : `Learned: sounds quieter than ${Math.round(thresholdDb)} dB are ignored.`;
  return `${head} Takes 10 seconds: 5 talking, then 5 quiet.`;
}

export const calibrationButton = (running: boolean, learned: boolean): string =>
  running ? 'Stop' : learned ? 'Learn again' : 'Learn my voice level';

export type CalibrationPhase = 'idle' | 'talk' | 'quiet';

export interface CalibrationView {
  phase: CalibrationPhase;
  levelDb: number | null;
  message: string | null;
  result: CalibrationResult | null;
}

/** One calibration run at a time; it owns its own microphone until it stops or finishes. */
export class Calibration {
  view: CalibrationView = { phase: 'idle', levelDb: null, message: null, result: null };
  private capture: MicCapture | null = null;
  private timer: TimerId | null = null;
  private run = 0;
  private speech: number[] = [];
  private quiet: number[] = [];

  constructor(
    private readonly deps: CaptureDeps,
    private readonly onLearned: (thresholdDb: number) => void,
    private readonly onChange: (view: CalibrationView) => void = () => {},
  ) {}

  get running(): boolean {
    return this.view.phase !== 'idle';
  }

  /** The button: starts a run, or stops the one running. */
  async press(deviceId: string | null): Promise<void> {
    if (this.running) return this.stop();
    const run = ++this.run;
    this.speech = [];
    this.quiet = [];
    this.set({ phase: 'talk', levelDb: null, message: CALIBRATION_TEXTS.talk, result: null });
    let capture: MicCapture;
    try {
      capture = await MicCapture.open(this.deps, deviceId);
    } catch {
      if (run === this.run) this.set({ phase: 'idle', levelDb: null, message: CALIBRATION_TEXTS.micFailed, result: null });
      return;
    }
    if (run !== this.run) return capture.close();
    this.capture = capture;
    capture.hooks.onMeter = (db) => {
      (this.view.phase === 'talk' ? this.speech : this.quiet).push(db);
      this.set({ ...this.view, levelDb: db });
    };
    const clock = this.deps.clock ?? pageClock;
    this.timer = clock.setTimeout(() => {
      this.set({ ...this.view, phase: 'quiet', message: CALIBRATION_TEXTS.quiet });
      this.timer = clock.setTimeout(() => this.finish(), PHASE_MS);
    }, PHASE_MS);
  }

  private finish(): void {
    this.release();
    const result = computeCalibration(this.speech, this.quiet);
    if (result.learned) this.onLearned(result.thresholdDb);
    this.set({ phase: 'idle', levelDb: null, message: result.text, result });
  }

  stop(): void {
    this.run += 1;
    this.release();
    this.set({ phase: 'idle', levelDb: null, message: null, result: null });
  }

  private release(): void {
    if (this.timer !== null) (this.deps.clock ?? pageClock).clearTimeout(this.timer);
    this.timer = null;
    this.capture?.close();
    this.capture = null;
  }

  private set(view: CalibrationView): void {
    this.view = view;
    this.onChange(view);
  }
}
