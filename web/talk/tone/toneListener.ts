// The tone of a spoken turn: a sound-event model over the turn's audio, and the turn's loudness
// against the user's usual loudness. Only the label leaves the page, never the audio.

import type { Timers } from '../replies/player/audio';
import { pageTimers } from '../replies/player/audio';

export type ToneLabel = 'laughing' | 'crying_or_upset' | 'screaming' | 'yelling_or_angry' | 'sighing_or_frustrated';

export interface ToneResult {
  label: ToneLabel;
  confidence: 'medium' | 'high';
  source: 'sound' | 'loudness';
}

/** Sound classes (indices into the model's 521 classes) per label, in the order they are tried. */
export const TONE_CLASSES: ReadonlyArray<{ label: ToneLabel; classes: number[]; medium: number; high: number }> = [
  { label: 'screaming', classes: [11], medium: 0.35, high: 0.6 },
  { label: 'crying_or_upset', classes: [19, 20, 21], medium: 0.2, high: 0.45 },
  { label: 'yelling_or_angry', classes: [6, 9], medium: 0.25, high: 0.5 },
  { label: 'laughing', classes: [13, 14, 15, 16, 17, 18], medium: 0.2, high: 0.45 },
  { label: 'sighing_or_frustrated', classes: [23, 33], medium: 0.25, high: 0.5 },
];

const CLASSIFY_RATE = 16_000;
const MAX_TURN_S = 15;
const MIN_SOUND_S = 0.3;
const CLASSIFY_LIMIT_MS = 900;
const NORMAL_KEPT = 20;

export type Classify = (samples16k: Float32Array) => Promise<number[][]>;

/** Learns how loud the user usually speaks; the baseline is the median once three turns are known. */
export class LoudnessCalibrator {
  private normal: number[] = [];

  baseline(): number | null {
    if (this.normal.length < 3) return null;
    const sorted = [...this.normal].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  /** A turn much louder than usual reads as yelling; any other turn teaches the baseline. */
  judge(loudness: number): ToneResult | null {
    const base = this.baseline();
    if (base !== null && loudness - base >= 8) {
      return { label: 'yelling_or_angry', confidence: loudness - base >= 12 ? 'high' : 'medium', source: 'loudness' };
    }
    this.normal.push(loudness);
    if (base !== null && this.normal.length > NORMAL_KEPT) this.normal.shift();
    return null;
  }
}

/** How loud the turn's speech was (dB), ignoring the quiet between words; null without enough of it. */
export function turnLoudness(levels: readonly number[]): number | null {
  if (levels.length < 10) return null;
  const sorted = [...levels].sort((a, b) => a - b);
  const floor = sorted[Math.floor(0.1 * sorted.length)];
  const loud = sorted.filter((l) => l > floor + 12);
  if (loud.length < 5) return null;
  return loud[Math.min(loud.length - 1, Math.floor(0.8 * loud.length))];
}

/** Brings audio to 16 kHz: each output sample is the mean of the input samples in its interval. */
export function averageTo16k(samples: Float32Array, rate: number): Float32Array {
  if (rate === CLASSIFY_RATE) return samples.slice();
  const step = rate / CLASSIFY_RATE;
  const out = new Float32Array(Math.floor(samples.length / step));
  for (let i = 0; i < out.length; i++) {
    const from = Math.floor(i * step);
    const to = Math.min(samples.length, Math.max(from + 1, Math.floor((i + 1) * step)));
    let sum = 0;
    for (let j = from; j < to; j++) sum += samples[j];
    out[i] = sum / (to - from);
  }
  return out;
}

/** The first label, in table order, whose best class score over all frames reaches its medium threshold. */
export function soundLabel(frames: readonly number[][]): ToneResult | null {
  for (const { label, classes, medium, high } of TONE_CLASSES) {
    let best = 0;
    for (const frame of frames) for (const c of classes) best = Math.max(best, frame[c] ?? 0);
    if (best >= medium) return { label, confidence: best >= high ? 'high' : 'medium', source: 'sound' };
  }
  return null;
}

/** Loads the classifier part of the page on first use; the import keeps TensorFlow.js out of the main bundle. */
export const loadClassifierModule = () => import('./soundClassifier');

const classifyOnDemand: Classify = async (samples) => (await loadClassifierModule()).classifySound(samples);

/** The voice-event detail's words for a model that would not load. */
export const TONE_LOAD_ERROR = 'sound model failed to load';

/** Loads the model ahead of the first turn; `onError` hears of a failed load (the next use tries again). */
export function preloadSoundClassifier(onError?: (error: unknown) => void): void {
  loadClassifierModule()
    .then((m) => m.loadSoundClassifier())
    .catch((error: unknown) => onError?.(error));
}

export class ToneListener {
  /** Tone hearing applies (the user allows it and Talk is on). */
  enabled = false;
  private active = false;
  private rate = 48_000;
  private levels: number[] = [];
  private blocks: Float32Array[] = [];
  private held = 0;
  private readonly classify: Classify;
  private readonly timers: Timers;
  readonly calibrator: LoudnessCalibrator;

  constructor(deps: { classify?: Classify; timers?: Timers; calibrator?: LoudnessCalibrator } = {}) {
    this.classify = deps.classify ?? classifyOnDemand;
    this.timers = deps.timers ?? pageTimers;
    this.calibrator = deps.calibrator ?? new LoudnessCalibrator();
  }

  begin(sampleRate: number): void {
    this.levels = [];
    this.blocks = [];
    this.held = 0;
    this.rate = sampleRate;
    this.active = this.enabled;
  }

  addLevel(db: number): void {
    if (this.active) this.levels.push(db);
  }

  addAudio(block: Float32Array): void {
    const room = this.rate * MAX_TURN_S - this.held;
    if (!this.active || room <= 0) return;
    const kept = block.length > room ? block.slice(0, room) : block.slice();
    this.blocks.push(kept);
    this.held += kept.length;
  }

  /** The turn's tone, or null; resolves within about 900 ms whatever the classifier does. */
  async end(): Promise<ToneResult | null> {
    if (!this.active) return null;
    this.active = false;
    const loudness = turnLoudness(this.levels);
    const byLoudness = loudness === null ? null : this.calibrator.judge(loudness);
    const bySound = this.held / this.rate > MIN_SOUND_S ? soundLabel(await this.framesOfTurn()) : null;
    this.levels = [];
    this.blocks = [];
    this.held = 0;
    if (bySound && byLoudness && bySound.label === 'yelling_or_angry') return { ...bySound, confidence: 'high' };
    return bySound ?? byLoudness;
  }

  cancel(): void {
    this.active = false;
    this.levels = [];
    this.blocks = [];
    this.held = 0;
  }

  private async framesOfTurn(): Promise<number[][]> {
    const joined = new Float32Array(this.held);
    let at = 0;
    for (const b of this.blocks) {
      joined.set(b, at);
      at += b.length;
    }
    let timer: unknown = null;
    const late = new Promise<number[][]>((resolve) => {
      timer = this.timers.setTimeout(() => resolve([]), CLASSIFY_LIMIT_MS);
    });
    try {
      return await Promise.race([this.classify(averageTo16k(joined, this.rate)), late]);
    } catch {
      return [];
    } finally {
      this.timers.clearTimeout(timer);
    }
  }
}
