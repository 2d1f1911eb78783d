// What the listening side needs from Korvi's voice. The speech player provides it; barge-in and
// the echo tests depend only on this.

export interface TalkVoice {
  /** Pauses Korvi's voice; a long pause may last up to 20 s. */
  pause(long?: boolean): void;
  resume(): void;
  readonly speaking: boolean;
  isPaused(): boolean;
  /** Everything queued for the current reply. */
  currentText(): string;
  /** The text sounding right now (empty while paused or silent). */
  audibleText(): string;
  /** Output level in dB (−100 when silent or paused). */
  outputLevelDb(): number;
}
