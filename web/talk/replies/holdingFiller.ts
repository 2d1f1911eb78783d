// The short line Korvi says while a reply is still being worked out. "Let me check." waits a little
// and then becomes "One sec, checking.", so a fast reply is not preceded by a filler at all.

import type { Timers } from './player/audio';
import { pageTimers } from './player/audio';

const HOLD_LINE = 'Let me check.';
const DELAYED_LINE = 'One sec, checking.';
const DELAY_MS = 1_200;

export class HoldingFiller {
  private stopped = false;
  private spoke = false;
  private timer: unknown = null;

  constructor(
    private readonly speak: (text: string) => void,
    private readonly maySpeak: () => boolean,
    private readonly timers: Timers = pageTimers,
  ) {}

  holding(text: string): void {
    if (this.stopped || this.spoke || this.timer !== null) return;
    if (text !== HOLD_LINE) {
      this.say(text);
      return;
    }
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      if (!this.stopped && this.maySpeak()) this.say(DELAYED_LINE);
    }, DELAY_MS);
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private say(text: string): void {
    this.spoke = true;
    this.stop();
    this.speak(text);
  }
}
