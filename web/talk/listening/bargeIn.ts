// Hearing the user start to speak over Korvi from microphone levels alone: an adaptive noise
// floor, a run detector that ignores steady sounds, and a correlator that learns how much of
// Korvi's own output comes back into the microphone.

import type { OutputRoute } from './talkState';

export type Sensitivity = 'low' | 'normal' | 'high';

export interface DetectorOptions {
  marginDb: number;
  minSpeechMs: number;
  minVoiceProb: number;
  minSpeechDb: number;
  maxGapMs: number;
  warmUpMs: number;
  minDuty: number;
  echoGuard: boolean;
}

const BY_SENSITIVITY: Record<Sensitivity, [margin: number, minSpeech: number, prob: number]> = {
  low: [15, 480, 0.6],
  normal: [12, 380, 0.5],
  high: [9, 320, 0.4],
};

/** Unknown sensitivities behave as normal; speakers (or an unknown route) need more to fire. */
export function detectorOptions(sensitivity: string | null | undefined, route: OutputRoute): DetectorOptions {
  const known = typeof sensitivity === 'string' && Object.hasOwn(BY_SENSITIVITY, sensitivity);
  const [margin, minSpeech, prob] = BY_SENSITIVITY[known ? (sensitivity as Sensitivity) : 'normal'];
  const phones = route === 'headphones';
  return {
    marginDb: margin + (phones ? 0 : 4),
    minSpeechMs: minSpeech + (phones ? 0 : 20),
    minVoiceProb: Math.round((prob + (phones ? 0 : 0.1)) * 100) / 100,
    minSpeechDb: phones ? -50 : -46,
    maxGapMs: 160,
    warmUpMs: 600,
    minDuty: 0.6,
    echoGuard: !phones,
  };
}

const FLOOR_START = -60;
const FLOOR_MIN = -70;
const STEADY_SPREAD_DB = 6;

export class SpeechStartDetector {
  floorDb = FLOOR_START;
  private elapsed = 0;
  private speechMs = 0;
  private runMs = 0;
  private gapMs = 0;
  private fired = false;
  private runMin: number | null = null;
  private runMax: number | null = null;

  constructor(readonly opts: Pick<DetectorOptions, 'marginDb' | 'minSpeechMs' | 'minSpeechDb' | 'maxGapMs' | 'warmUpMs' | 'minDuty'>) {}

  private resetRun(): void {
    this.speechMs = this.runMs = this.gapMs = 0;
    this.runMin = this.runMax = null;
  }

  reset(): void {
    this.resetRun();
    this.fired = false;
    this.elapsed = 0;
    this.floorDb = FLOOR_START;
  }

  /** Level that counts as loud right now. */
  get loudAbove(): number {
    return Math.max(this.floorDb + this.opts.marginDb, this.opts.minSpeechDb);
  }

  feed(levelDb: number, ms: number): boolean {
    this.elapsed += ms;
    const level = Math.max(-100, levelDb);
    const warm = this.elapsed <= this.opts.warmUpMs;
    if (warm || level <= this.loudAbove) {
      const rate = warm ? 0.3 : level < this.floorDb ? 0.2 : 0.02;
      this.floorDb = Math.max(FLOOR_MIN, this.floorDb + (level - this.floorDb) * rate);
      if (this.runMin !== null) {
        this.runMin = Math.min(this.runMin, level);
        this.gapMs += ms;
        this.runMs += ms;
        if (this.gapMs > this.opts.maxGapMs) this.resetRun();
      }
      return false;
    }
    this.runMin = this.runMin === null ? level : Math.min(this.runMin, level);
    this.runMax = this.runMax === null ? level : Math.max(this.runMax, level);
    this.gapMs = 0;
    this.speechMs += ms;
    this.runMs += ms;
    const spread = this.runMax - this.runMin;
    if (spread < STEADY_SPREAD_DB && this.speechMs >= 2 * this.opts.minSpeechMs) {
      // A fan or hum: it becomes the room's level rather than speech.
      this.floorDb = level;
      this.resetRun();
      return false;
    }
    if (!this.fired && spread >= STEADY_SPREAD_DB && this.speechMs >= this.opts.minSpeechMs && this.speechMs / this.runMs >= this.opts.minDuty) {
      this.fired = true;
      return true;
    }
    return false;
  }
}

const PAIRS_KEPT = 50;
const SILENT_OUTPUT_DB = -70;

function pearson(pairs: [number, number][]): number {
  const n = pairs.length;
  if (n < 5) return 0;
  let sx = 0;
  let sy = 0;
  for (const [x, y] of pairs) {
    sx += x;
    sy += y;
  }
  const mx = sx / n;
  const my = sy / n;
  let cov = 0;
  let vx = 0;
  let vy = 0;
  for (const [x, y] of pairs) {
    cov += (x - mx) * (y - my);
    vx += (x - mx) ** 2;
    vy += (y - my) ** 2;
  }
  return vx > 0 && vy > 0 ? cov / Math.sqrt(vx * vy) : 0;
}

export class EchoCorrelator {
  pairs: [mic: number, out: number][] = [];
  couplingDb: number | null = null;

  feed(micDb: number, outDb: number | null | undefined): boolean {
    const silent = outDb === null || outDb === undefined || outDb < SILENT_OUTPUT_DB;
    this.pairs.push([micDb, silent ? -100 : outDb]);
    if (this.pairs.length > PAIRS_KEPT) this.pairs.shift();
    if (silent) return false;
    const r = pearson(this.pairs);
    const enough = this.pairs.length >= 15;
    if (r > 0.5 && enough) {
      const c = micDb - outDb;
      this.couplingDb = this.couplingDb === null ? c : 0.95 * this.couplingDb + 0.05 * c;
    }
    return (r > 0.6 && enough) || (this.couplingDb !== null && micDb <= outDb + this.couplingDb + 8);
  }
}

export interface LevelFrame {
  levelDb: number;
  ms: number;
  voiceProb?: number | null;
  outputDb?: number | null;
}

export class BargeInDetector {
  readonly detector: SpeechStartDetector;
  readonly correlator = new EchoCorrelator();
  lastSpeechStart: number | null = null;
  ignoredEcho = 0;
  ignoredNoise = 0;
  peakDb = -100;
  lastVoiceProb = 0;

  constructor(readonly opts: DetectorOptions) {
    this.detector = new SpeechStartDetector(opts);
  }

  feed(frame: LevelFrame, now: number): boolean {
    const prob = frame.voiceProb ?? 1;
    this.lastVoiceProb = prob;
    const echo = this.opts.echoGuard ? this.correlator.feed(frame.levelDb, frame.outputDb) : false;
    const above = frame.levelDb > this.detector.floorDb + this.opts.marginDb;
    let level = frame.levelDb;
    if (above && echo) {
      this.ignoredEcho += 1;
      level = this.detector.floorDb;
    } else if (above && prob < this.opts.minVoiceProb) {
      this.ignoredNoise += 1;
      level = this.detector.floorDb;
    } else {
      this.peakDb = Math.max(this.peakDb, frame.levelDb);
    }
    const fired = this.detector.feed(level, frame.ms);
    if (fired) this.lastSpeechStart = now;
    return fired;
  }

  reset(): void {
    this.detector.reset();
    this.peakDb = -100;
  }
}
