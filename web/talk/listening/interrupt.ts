// Talking over Korvi: the watcher pauses his voice when the user seems to start speaking, opens a
// listening stream with the audio just before, and either commits what was said or resumes him.

import { PreRollBuffer, type SampleBlock } from '../input/mic/gates';
import { BargeInDetector, type DetectorOptions, type Sensitivity } from './bargeIn';
import { passesCommitTest, watcherTranscriptCounts } from './echo';
import type { OutputRoute } from './talkState';

export const QUIET_LIMIT_MS = 2_500;
export const HARD_LIMIT_MS = 15_000;
export const WATCHER_PRE_ROLL_MS = 1_500;
const FALSE_PAUSES_TO_STOP = 2;

export type Outcome = 'committed' | 'resumed_echo' | 'resumed_no_speech';

export interface InterruptTimings {
  outcome: Outcome | null;
  source: string | null;
  pause_ms: number | null;
  commit_ms: number | null;
  quiet_ms: number | null;
}

export interface Committed {
  text: string;
  source: string;
}

export class InterruptController {
  pausedAt: number | null = null;
  lastSoundAt: number | null = null;
  outcome: Outcome | null = null;
  source: string | null = null;
  heardSomething = false;
  committedAt: number | null = null;
  private resumedAt: number | null = null;

  constructor(private readonly isEcho: ((text: string, now: number) => boolean) | null = null) {}

  get active(): boolean {
    return this.pausedAt !== null && this.outcome === null;
  }

  start(now: number): void {
    this.pausedAt = now;
    this.lastSoundAt = now;
    this.outcome = null;
    this.source = null;
    this.heardSomething = false;
    this.committedAt = null;
    this.resumedAt = null;
  }

  sound(now: number): void {
    if (this.active) this.lastSoundAt = now;
  }

  /** A transcript while paused; returns what to commit when it should end Korvi's reply. */
  heard(text: string, _korviText: string, now: number, source: string): Committed | null {
    if (!this.active || !text.trim()) return null;
    if (this.isEcho?.(text, now)) {
      this.heardSomething = true;
      return null;
    }
    if (passesCommitTest(text)) {
      this.outcome = 'committed';
      this.source = source;
      this.committedAt = now;
      return { text, source };
    }
    this.heardSomething = true;
    return null;
  }

  /** True once Korvi should resume. */
  tick(now: number): boolean {
    if (!this.active) return false;
    const quiet = now - (this.lastSoundAt ?? this.pausedAt!);
    if (quiet < QUIET_LIMIT_MS && now - this.pausedAt! < HARD_LIMIT_MS) return false;
    this.outcome = this.heardSomething ? 'resumed_echo' : 'resumed_no_speech';
    this.committedAt = null;
    this.resumedAt = now;
    return true;
  }

  timings(): InterruptTimings {
    const ms = (a: number | null, b: number | null) => (a === null || b === null ? null : Math.round(a - b));
    const end = this.committedAt ?? this.resumedAt;
    return {
      outcome: this.outcome,
      source: this.source,
      pause_ms: ms(end, this.pausedAt),
      commit_ms: ms(this.committedAt, this.pausedAt),
      quiet_ms: this.outcome && this.outcome !== 'committed' ? ms(this.resumedAt, this.lastSoundAt) : null,
    };
  }
}

/** How much audio from before a new turn may go with it without carrying Korvi's own voice. */
export function preRollAllowance(limitMs: number, p: { route: OutputRoute; korviSpeaking: boolean; lastPlayedEnd: number | null; played: boolean; now: number }): number {
  if (p.route === 'headphones') return limitMs;
  if (p.korviSpeaking) return 0;
  if (!p.played) return limitMs;
  if (p.lastPlayedEnd === null) return 0;
  return Math.max(0, Math.min(limitMs, p.now - p.lastPlayedEnd));
}

export type WatcherState = 'watching' | 'paused' | 'committed' | 'off';

export interface WatcherActions {
  pause(): void;
  resume(): void;
  startCapture(preRoll: SampleBlock[]): void;
  stopCapture(): void;
  commit(text: string, source: string): void;
  log(event: string, detail: Record<string, unknown>): void;
}

export interface WatcherSetup {
  options: DetectorOptions;
  sensitivity: Sensitivity | string;
  route: OutputRoute;
  /** The microphone reported echo cancellation on. */
  echoCancellation: boolean;
  /** Audio may be streamed to a listening turn (not a private chat, usable socket). */
  audioCapture: boolean;
  korviText(): string;
  isEcho(text: string, now: number): boolean;
  /** How much pre-roll may go with a capture started now. */
  preRollAllowance(limitMs: number): number;
  actions: WatcherActions;
}

const wordCount = (text: string) => text.trim().split(/\s+/).filter(Boolean).length;

export class InterruptWatcher {
  state: WatcherState = 'watching';
  falsePauses = 0;
  readonly guard: boolean;
  readonly detector: BargeInDetector;
  readonly controller: InterruptController;
  private readonly preRoll = new PreRollBuffer(WATCHER_PRE_ROLL_MS);
  private readonly loggedErrors = new Set<string>();
  private lastFloor = -60;

  constructor(private readonly setup: WatcherSetup) {
    this.guard = !setup.echoCancellation && setup.route !== 'headphones';
    this.detector = new BargeInDetector(setup.options);
    this.controller = new InterruptController(setup.isEcho);
  }

  audio(samples: Float32Array, rate: number): void {
    if (this.state === 'watching' && this.setup.audioCapture) this.preRoll.push(samples, rate);
  }

  frame(levelDb: number, ms: number, voiceProb: number | null, outputDb: number | null, now: number): void {
    if (this.state === 'watching') {
      if (!this.detector.feed({ levelDb, ms, voiceProb, outputDb }, now)) return;
      this.pauseKorvi(levelDb, now);
    } else if (this.state === 'paused') {
      if (levelDb > Math.max(-52, this.detector.detector.floorDb + 10) && (voiceProb ?? 1) >= 0.25) this.controller.sound(now);
    }
  }

  private pauseKorvi(levelDb: number, now: number): void {
    const { actions, audioCapture } = this.setup;
    this.lastFloor = this.detector.detector.floorDb;
    this.state = 'paused';
    this.controller.start(now);
    actions.pause();
    let preRollMs = 0;
    if (audioCapture) {
      const allowed = this.setup.preRollAllowance(WATCHER_PRE_ROLL_MS);
      const blocks = allowed > 0 ? this.preRoll.newest(allowed) : [];
      actions.startCapture(blocks);
      preRollMs = WATCHER_PRE_ROLL_MS;
    }
    actions.log('pause', {
      background_db: Math.round(this.lastFloor),
      input_db: Math.round(levelDb),
      speech_prob: this.detector.lastVoiceProb,
      output: this.setup.route,
      sensitivity: this.setup.sensitivity,
      pre_roll_ms: preRollMs,
    });
  }

  transcript(text: string, source: string, now: number): void {
    if (this.state === 'watching') {
      const counts = watcherTranscriptCounts(text, this.setup.korviText(), {
        echoGuard: this.guard,
        echoCancellation: this.setup.echoCancellation,
        now,
        lastSpeechStart: this.detector.lastSpeechStart,
      });
      if (!counts) return;
      // Heard words alone: the controller decides at once, Korvi's voice is left playing.
      this.state = 'paused';
      this.controller.start(now);
    }
    if (this.state !== 'paused') return;
    const done = this.controller.heard(text, this.setup.korviText(), now, source);
    if (!done) return;
    this.state = 'committed';
    // Diagnostics carry the number of words, never the words themselves.
    this.setup.actions.log('interrupt_outcome', { ...this.controller.timings(), words: wordCount(done.text) });
    this.setup.actions.commit(done.text, done.source);
  }

  tick(now: number): void {
    if (this.state !== 'paused' || !this.controller.tick(now)) return;
    const { actions } = this.setup;
    this.falsePauses += 1;
    actions.log('interrupt_outcome', { ...this.controller.timings(), false_pauses: this.falsePauses });
    actions.stopCapture();
    actions.resume();
    this.detector.reset();
    this.preRoll.clear();
    this.state = this.guard && this.falsePauses >= FALSE_PAUSES_TO_STOP ? 'off' : 'watching';
  }

  watcherError(kind: string): void {
    if (kind === 'aborted' || this.loggedErrors.has(kind)) return;
    this.loggedErrors.add(kind);
    this.setup.actions.log('interrupt_outcome', { outcome: `watcher_error:${kind}`.slice(0, 40), state: this.state });
  }
}
