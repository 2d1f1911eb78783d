// What the listening side needs from Korvi's voice. The speech player has this shape; barge-in
// and the echo tests depend only on it.

export interface TalkVoice {
  /** Holds Korvi's voice; a long pause may last up to 20 s. */
  pause(long?: boolean): void;
  resume(): void;
  readonly speaking: boolean;
  readonly isPaused: boolean;
  /** Everything queued for the current reply. */
  readonly currentText: string;
  /** The text sounding right now (empty while paused or silent). */
  readonly audibleText: string;
  /** Output level in dB (−100 when silent or paused). */
  outputLevelDb(): number;
}

/** The watcher's actions on Korvi's voice, from the voice itself. */
export const voiceControls = (voice: TalkVoice) => ({
  pause: () => voice.pause(true),
  resume: () => voice.resume(),
  korviText: () => voice.currentText,
});
