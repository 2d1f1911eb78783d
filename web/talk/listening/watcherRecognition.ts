// The continuous recognition that runs beside the interrupt watcher while Korvi speaks. A
// recogniser ends by itself now and then; it is started again shortly after, a bounded number of times.

import { pageClock, type TalkClock, type TimerId } from '../input/env';
import { transcriptOf, type RecognitionConstructor, type SpeechRecognitionLike } from '../input/recognition';

export const RESTART_DELAY_MS = 150;
export const MAX_RESTARTS = 20;

export interface WatcherRecognitionOptions {
  lang: string;
  onText(text: string): void;
  onError(kind: string): void;
  clock?: TalkClock;
}

export class WatcherRecognition {
  restarts = 0;
  private rec: SpeechRecognitionLike | null = null;
  private timer: TimerId | null = null;
  private stopped = false;
  private readonly clock: TalkClock;

  constructor(
    private readonly Recognition: RecognitionConstructor,
    private readonly opts: WatcherRecognitionOptions,
  ) {
    this.clock = opts.clock ?? pageClock;
  }

  start(): void {
    this.stopped = false;
    const rec = new this.Recognition();
    this.rec = rec;
    rec.continuous = true;
    rec.interimResults = true;
    rec.lang = this.opts.lang;
    rec.onresult = (e) => {
      if (this.rec !== rec) return;
      const text = transcriptOf(e);
      if (text) this.opts.onText(text);
    };
    rec.onerror = (e) => {
      if (this.rec === rec && e.error !== 'no-speech') this.opts.onError(String(e.error));
    };
    rec.onend = () => {
      if (this.rec !== rec || this.stopped || this.restarts >= MAX_RESTARTS) return;
      this.restarts += 1;
      this.timer = this.clock.setTimeout(() => {
        this.timer = null;
        if (!this.stopped) this.start();
      }, RESTART_DELAY_MS);
    };
    try {
      rec.start();
    } catch (err) {
      this.opts.onError(err instanceof Error ? err.name || 'start' : 'start');
    }
  }

  /** Aborts the recognition; it is not started again. */
  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    const rec = this.rec;
    this.rec = null;
    try {
      rec?.abort();
    } catch {
      // already ended
    }
  }
}
