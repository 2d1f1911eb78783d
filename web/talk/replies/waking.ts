// How long the cloud voice has been starting, and the line the Talk bar shows meanwhile.

import { Notifier } from '../../core/stores';

export const DEFAULT_EXPECTED_S = 20;
const NO_LINE_AFTER_S = 420;

/** Voice-session reasons that mean the cloud voice is in play, so a wait line may cover a slow start. */
const CLOUD_REASONS = new Set(['started', 'starting', 'warm', 'recent', 'no_talk', 'paused_or_limit']);

export function isCloudReason(why: unknown): boolean {
  return typeof why === 'string' && CLOUD_REASONS.has(why);
}

/** The waking text for `elapsedS` seconds since the start of an `expectedS`-second wake, or null. */
export function wakingLine(elapsedS: number, expectedS: number): string | null {
  const s = Math.max(0, Math.floor(elapsedS));
  if (s >= NO_LINE_AFTER_S) return null;
  const left = Math.round(expectedS - s);
  if (left > 2) return `Korvi is waking his voice (about ${left} s). You can talk now; the answer will be on screen first.`;
  if (s < expectedS + 20) return 'Still waking his voice, a few more seconds. The answer is on screen meanwhile.';
  return `Still waking his voice (${s} s so far, longer than usual). The answer is on screen meanwhile.`;
}

export class VoiceWakeEstimate extends Notifier {
  private startedAt: number | null = null;
  private expected = DEFAULT_EXPECTED_S;
  private isCloud = false;

  constructor(private readonly now: () => number = Date.now) {
    super();
  }

  get cloud(): boolean {
    return this.isCloud;
  }

  setCloud(on: boolean): void {
    if (this.isCloud === on) return;
    this.isCloud = on;
    this.changed();
  }

  /** A positive `startedAgoS` back-dates the start; without one an earlier start is kept. */
  start(expectedS?: number | null, startedAgoS?: number | null): void {
    if (typeof expectedS === 'number' && expectedS > 0) this.expected = expectedS;
    if (typeof startedAgoS === 'number' && startedAgoS > 0) this.startedAt = this.now() - startedAgoS * 1000;
    else if (this.startedAt === null) this.startedAt = this.now();
    this.changed();
  }

  clear(): void {
    this.startedAt = null;
    this.expected = DEFAULT_EXPECTED_S;
    this.changed();
  }

  get waking(): boolean {
    return this.startedAt !== null;
  }

  get expectedSeconds(): number {
    return this.expected;
  }

  line(): string | null {
    if (this.startedAt === null) return null;
    return wakingLine((this.now() - this.startedAt) / 1000, this.expected);
  }
}

/** The page's one estimate: the speech fetch, the Talk bar and the main screen share it. */
export const voiceWake = new VoiceWakeEstimate();
