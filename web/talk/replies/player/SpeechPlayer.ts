// Plays a reply's speech piece by piece: each piece's PCM is fetched from the backend's speech stream
// and scheduled back to back on the audio clock, so pieces join without gaps while later ones load.
// Every asynchronous step carries the reply generation; a stop advances it, so late audio never plays.

import { VoiceProblem } from '../../../core/streams';
import type { PlayerAudioContext, Timers } from './audio';
import { pageAudioContext, pageTimers } from './audio';
import { PARAGRAPH_MARK } from '../text/chunker';
import { FixedLineCache } from './fixedLines';
import { SpeechOutput } from './output';
import { minimumSamples, SPEECH_RATE } from './pcm';
import { newPiece, type Piece } from './piece';
import { BLOCKED_TEXT, FIXED_LINES, HICCUP_TEXT, NO_AUDIO_TEXT } from './playerOptions';
import type { PlayerEventDetail, SpeechPlayerOptions } from './playerOptions';
import { requestPiece } from './speechStream';

export type { PcmFetch, PcmReply } from './speechStream';

const MAX_REQUESTS = 2;
const LOOK_AHEAD_S = 6;
const START_MARGIN_S = 0.03;
const SENTENCE_GAP_S = 0.18;
const PARAGRAPH_GAP_S = 0.45;
const UNDERRUN_S = 0.08;
const WATCHDOG_MS = 600;
const PAUSE_LIMIT_MS = 8_000;
const LONG_PAUSE_LIMIT_MS = 20_000;

export class SpeechPlayer {
  private readonly opts: SpeechPlayerOptions;
  private readonly rate: number;
  private readonly timeoutMs: number;
  private readonly timers: Timers;
  private readonly createContext: () => PlayerAudioContext | null;

  private readonly out: SpeechOutput;
  private generation = 0;
  private pieces: Piece[] = [];
  private index = 0;
  private finished = true;
  private problemShown = false;
  private hiccupShown = false;
  private isSpeaking = false;
  private audioStarted = false;
  private everPlayed = false;
  private paused = false;
  private blocked = false;
  private afterError = false;
  private queuedText = '';
  private waitTimer: unknown = null;
  private waitPlayed = false;
  private readonly cache: FixedLineCache;
  private pauseTimer: unknown = null;
  private fetchTimer: unknown = null;
  private watchdogTimer: unknown = null;
  private startTimer: unknown = null;

  constructor(options: SpeechPlayerOptions) {
    this.opts = options;
    this.rate = options.sampleRate ?? SPEECH_RATE;
    this.timeoutMs = options.firstSoundTimeoutMs ?? 8_000;
    this.timers = options.timers ?? pageTimers;
    this.createContext = options.createContext ?? pageAudioContext;
    this.out = new SpeechOutput(this.rate, () => this.checkIdle());
    this.cache = new FixedLineCache(options, this.timers, this.timeoutMs, this.rate);
  }

  private get ctx(): PlayerAudioContext | null {
    return this.out.ctx;
  }

  // ---- owner operations ----

  /** Call on every user gesture that may lead to speech: browsers only start audio from one. */
  unlock(): void {
    const ctx = this.out.open(this.createContext);
    if (ctx?.state === 'suspended' && !this.paused) ctx.resume().catch(() => {});
  }

  beginReply(): void {
    this.stop();
    this.blocked = false;
    this.finished = false;
  }

  enqueue(text: string): void {
    let piece = text;
    const afterParagraph = piece.startsWith(PARAGRAPH_MARK);
    if (afterParagraph) piece = piece.slice(PARAGRAPH_MARK.length);
    if (!piece.trim() || this.blocked) return;
    const key = piece.trim();
    const first = this.pieces.length === 0;
    const cached = first ? this.cache.get(key) : undefined;
    this.pieces.push(newPiece(piece, afterParagraph, cached, !cached && first && FIXED_LINES.includes(key)));
    this.queuedText = this.queuedText ? `${this.queuedText} ${piece}` : piece;
    this.setSpeaking(true);
    this.startFetches();
    this.pump();
  }

  /** No more pieces will come for this reply. */
  finish(): void {
    this.finished = true;
    this.pump();
  }

  stop(): void {
    this.generation += 1;
    for (const p of this.pieces) p.controller?.abort();
    this.out.silence();
    for (const t of [this.waitTimer, this.pauseTimer, this.fetchTimer, this.watchdogTimer, this.startTimer]) {
      if (t !== null) this.timers.clearTimeout(t);
    }
    this.waitTimer = this.pauseTimer = this.fetchTimer = this.watchdogTimer = this.startTimer = null;
    this.pieces = [];
    this.index = 0;
    this.audioStarted = false;
    this.problemShown = false;
    this.hiccupShown = false;
    this.afterError = false;
    this.queuedText = '';
    this.finished = true;
    if (this.paused) {
      this.paused = false;
      if (this.ctx?.state === 'suspended') this.ctx.resume().catch(() => {});
    }
    this.setSpeaking(false);
  }

  /** Holds the voice while the user may be talking over it; a limit resumes it if nobody decides. */
  pause(long = false): void {
    if (this.paused || (!this.isSpeaking && !long)) return;
    this.paused = true;
    if (this.ctx?.state === 'running') this.ctx.suspend().catch(() => {});
    this.pauseTimer = this.timers.setTimeout(
      () => {
        this.pauseTimer = null;
        this.event('pause_timeout', {});
        this.resume();
      },
      long ? LONG_PAUSE_LIMIT_MS : PAUSE_LIMIT_MS,
    );
  }

  resume(): void {
    if (this.pauseTimer !== null) this.timers.clearTimeout(this.pauseTimer);
    this.pauseTimer = null;
    this.paused = false;
    if (this.ctx?.state === 'suspended') this.ctx.resume().catch(() => {});
  }

  get speaking(): boolean {
    return this.isSpeaking;
  }

  get contextState(): string {
    return this.ctx ? this.ctx.state : 'none';
  }

  /** All text queued in this reply, pieces joined by a blank. */
  get currentText(): string {
    return this.queuedText;
  }

  /** The text sounding right now: what an echo of Korvi's own voice would repeat. */
  get audibleText(): string {
    if (this.paused || this.ctx?.state !== 'running') return '';
    return this.out.textNow();
  }

  get isPaused(): boolean {
    return this.paused;
  }

  get anyAudioPlayed(): boolean {
    return this.everPlayed;
  }

  outputLevelDb(): number {
    return this.paused ? -100 : this.out.levelDb();
  }

  /** Fetches fixed lines ahead so they play without a request; failures only mean no cache entry. */
  warmFixedLines(texts: string[] = ['One sec, checking.']): void {
    this.cache.warm(texts);
  }

  clearFixedLines(): void {
    this.cache.clear();
  }

  resetWaitLine(): void {
    this.waitPlayed = false;
  }

  // ---- fetching ----

  private runningCount(): number {
    return this.pieces.filter((p) => p.running).length;
  }

  private startFetches(): void {
    let running = this.runningCount();
    for (let i = this.index; i < this.pieces.length && running < MAX_REQUESTS; i++) {
      const p = this.pieces[i];
      if (p.started) continue;
      const ahead = this.out.ahead();
      if (i !== this.index && ahead > LOOK_AHEAD_S) {
        if (this.fetchTimer === null) {
          this.fetchTimer = this.timers.setTimeout(
            () => {
              this.fetchTimer = null;
              this.startFetches();
            },
            (ahead - LOOK_AHEAD_S) * 1000 + 50,
          );
        }
        return;
      }
      running += 1;
      void this.fetchPiece(p, i);
    }
  }

  private async fetchPiece(piece: Piece, at: number): Promise<void> {
    const gen = this.generation;
    piece.started = true;
    if (at === 0) this.armWaitLine();
    if (!this.ctx) {
      piece.complete = true;
      this.problem(NO_AUDIO_TEXT);
      this.pump();
      return;
    }
    const previous = at > 0 ? this.pieces[at - 1].text : '';
    const next = this.pieces[at + 1]?.text ?? '';
    piece.running = true;
    let received = 0;
    for (let attempt = 0; attempt < 2; attempt++) {
      const controller = new AbortController();
      piece.controller = controller;
      piece.marks.asked = this.timers.now();
      const outcome = await requestPiece({
        fetchPcm: this.opts.fetchPcm,
        text: piece.text,
        previous,
        next,
        controller,
        timers: this.timers,
        timeoutMs: this.timeoutMs,
        perRead: true,
        isCurrent: () => gen === this.generation,
        onHeaders: (timing) => {
          piece.marks.headers = this.timers.now();
          piece.marks.timing = timing;
        },
        onSamples: (samples) => {
          piece.marks.firstPiece ??= this.timers.now();
          piece.blocks.push(samples);
          piece.recording?.push(samples.slice());
          received += samples.length;
          this.pump();
        },
      });
      if (outcome === null) return;
      if (outcome.ok) {
        if (received < minimumSamples(piece.text.trim(), this.rate)) {
          this.event('stream_short', { played_ms: this.ms(received) });
          this.hiccup();
        } else if (piece.recording) {
          this.cache.set(piece.text.trim(), piece.recording);
        }
        break;
      }
      if (!this.failed(piece, outcome.error, attempt, received, outcome.timedOut)) break;
    }
    piece.running = false;
    piece.controller = null;
    piece.complete = true;
    this.pump();
    this.startFetches();
  }

  /** Reports a failed attempt; true when a second attempt should run. */
  private failed(piece: Piece, err: unknown, attempt: number, received: number, timedOut: boolean): boolean {
    piece.failed = true;
    const played_ms = this.ms(received);
    const name = err instanceof Error && err.name ? err.name : 'error';
    this.event('stream_error', { attempt, played_ms, error: timedOut ? 'timeout' : name });
    if (timedOut) {
      this.event('stream_timeout', { played_ms });
      this.hiccup();
    } else if (err instanceof VoiceProblem) {
      if (err.message === HICCUP_TEXT) this.hiccup();
      else this.problem(err.message);
    } else if (received > 0) {
      this.event('stream_skipped', { played_ms });
      this.hiccup();
    } else if (attempt === 0 && !piece.retried) {
      piece.retried = true;
      piece.failed = false;
      this.event('stream_retry', { skip_ms: 0 });
      return true;
    } else {
      this.event('stream_skipped', { played_ms: 0 });
      this.hiccup();
    }
    return false;
  }

  // ---- scheduling ----

  private pump(): void {
    while (this.index < this.pieces.length) {
      const p = this.pieces[this.index];
      if (!p.started) {
        this.startFetches();
        return;
      }
      this.scheduleBlocks(p);
      if (!p.complete) return;
      if (p.failed) this.afterError = true;
      this.index += 1;
      this.startFetches();
    }
    this.checkIdle();
  }

  private scheduleBlocks(piece: Piece): void {
    const ctx = this.ctx;
    if (!ctx || !piece.blocks.length) return;
    if (!piece.failed && (this.afterError || piece.retried)) {
      this.afterError = false;
      piece.retried = false;
      this.event('stream_recovered', {});
    }
    if (!piece.breathed) {
      piece.breathed = true;
      if (this.audioStarted && this.out.nextStart > ctx.currentTime) {
        this.out.nextStart += piece.afterParagraph ? PARAGRAPH_GAP_S : SENTENCE_GAP_S;
      }
    }
    for (const block of piece.blocks.splice(0)) {
      const now = ctx.currentTime;
      if (this.audioStarted && !this.paused && now - this.out.nextStart > UNDERRUN_S) {
        // The piece's position, not its words: diagnostics never carry what Korvi says.
        this.event('underrun', { gap_ms: Math.round((now - this.out.nextStart) * 1000), chunk: this.index });
      }
      const start = Math.max(this.out.nextStart, now + START_MARGIN_S);
      const end = this.out.play(block, start);
      this.out.nextStart = end;
      this.out.mark(piece.text, start, end);
      this.everPlayed = true;
      if (!this.audioStarted) this.firstSound(piece, start);
    }
  }

  private firstSound(piece: Piece, start: number): void {
    const ctx = this.ctx!;
    const gen = this.generation;
    this.audioStarted = true;
    if (this.waitTimer !== null) this.timers.clearTimeout(this.waitTimer);
    this.waitTimer = null;
    const now = this.timers.now();
    const { asked, headers, firstPiece, timing } = piece.marks;
    const untilSound = Math.max(0, (start - ctx.currentTime) * 1000);
    this.opts.onFirstSound?.({
      headersMs: asked !== undefined && headers !== undefined ? Math.round(headers - asked) : null,
      firstPieceMs: asked !== undefined && firstPiece !== undefined ? Math.round(firstPiece - asked) : null,
      leadMs: Math.round(untilSound + (firstPiece !== undefined ? now - firstPiece : 0)),
      decide: timing?.decideMs ?? null,
      firstByte: timing?.firstByteMs ?? null,
      debit: timing?.debitMs ?? null,
    });
    this.startTimer = this.timers.setTimeout(() => {
      this.startTimer = null;
      if (gen === this.generation) this.opts.onAudioStart?.('korvi');
    }, untilSound);
    this.watchdog(gen);
  }

  /** A window may refuse to make sound; resuming once and checking again tells a slow start from a block. */
  private watchdog(gen: number): void {
    const ctx = this.ctx!;
    if (ctx.state !== 'running' && !this.paused) ctx.resume().catch(() => {});
    this.watchdogTimer = this.timers.setTimeout(() => {
      this.watchdogTimer = null;
      if (gen !== this.generation || this.paused || ctx.state === 'running') return;
      this.event('suspended', { state: ctx.state });
      this.problem(BLOCKED_TEXT);
      this.stop();
      this.blocked = true;
    }, WATCHDOG_MS);
  }

  private checkIdle(): void {
    if (this.finished && this.index >= this.pieces.length && !this.out.playing) this.setSpeaking(false);
  }

  // ---- wait line ----

  private armWaitLine(): void {
    const source = this.opts.waitLine;
    if (!source || this.audioStarted || this.waitPlayed || this.waitTimer !== null || !source.enabled()) return;
    const gen = this.generation;
    const delay = source.expected() ? (source.waitAfterExpectedMs ?? 700) : (source.waitAfterMs ?? 4_000);
    this.waitTimer = this.timers.setTimeout(() => {
      this.waitTimer = null;
      if (!this.waitLineMayPlay(gen)) return;
      source.load().then(
        (clip) => {
          if (!clip || !this.waitLineMayPlay(gen) || !this.ctx) return;
          const start = Math.max(this.out.nextStart, this.ctx.currentTime + START_MARGIN_S);
          this.out.nextStart = this.out.play(clip.samples, start);
          this.waitPlayed = true;
          this.setSpeaking(true);
          this.event('wait_line', { id: clip.id });
          source.onPlayed?.(clip.id);
        },
        () => {},
      );
    }, delay);
  }

  private waitLineMayPlay(gen: number): boolean {
    return gen === this.generation && !this.audioStarted && !this.waitPlayed && !this.paused;
  }

  // ---- reporting ----

  private setSpeaking(on: boolean): void {
    if (this.isSpeaking === on) return;
    this.isSpeaking = on;
    this.opts.onSpeakingChange?.(on);
  }

  private event(name: string, detail: PlayerEventDetail): void {
    this.opts.onEvent?.(name, detail);
  }

  private problem(message: string): void {
    if (this.problemShown) return;
    this.problemShown = true;
    this.opts.onVoiceProblem?.(message);
  }

  private hiccup(): void {
    if (this.hiccupShown) return;
    this.hiccupShown = true;
    if (this.opts.onHiccup) this.opts.onHiccup(HICCUP_TEXT);
    else this.opts.onVoiceProblem?.(HICCUP_TEXT);
  }

  private ms(samples: number): number {
    return Math.round((samples / this.rate) * 1000);
  }
}
