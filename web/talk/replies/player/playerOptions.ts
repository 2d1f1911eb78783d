// What a `SpeechPlayer` is told and says: its options and the hooks it reports through, and the texts
// it shows when the voice can't be heard.

import type { PlayerAudioContext, Timers } from './audio';
import type { PcmFetch } from './speechStream';
import type { WaitLineClip } from '../waitLines';

export const FIXED_LINES = ['Let me check.', 'On it.', 'One moment.', 'Making your MIDI file now.', 'One sec, checking.'];
export const HICCUP_TEXT = 'Voice hiccup, the text is above.';
export const NO_AUDIO_TEXT = "This window can't play audio, so Korvi can't speak here.";
export const BLOCKED_TEXT =
  "Korvi's voice arrived, but this window is blocking sound. Click or tap anywhere in the window and ask again.";

export interface FirstSoundTiming {
  headersMs: number | null;
  firstPieceMs: number | null;
  leadMs: number;
  decide: number | null;
  firstByte: number | null;
  debit: number | null;
}

export interface WaitLineSource {
  /** The wait line may play at all (the cloud voice is in use). */
  enabled(): boolean;
  /** The voice is known to be waking, so a late first sound is expected. */
  expected(): boolean;
  waitAfterExpectedMs?: number;
  waitAfterMs?: number;
  load(): Promise<WaitLineClip | null>;
  onPlayed?(id: string): void;
}

export type PlayerEventDetail = Record<string, string | number | boolean | null>;

export interface SpeechPlayerOptions {
  fetchPcm: PcmFetch;
  sampleRate?: number;
  firstSoundTimeoutMs?: number;
  createContext?: () => PlayerAudioContext | null;
  timers?: Timers;
  onSpeakingChange?(speaking: boolean): void;
  onAudioStart?(engine: string): void;
  onFirstSound?(timing: FirstSoundTiming): void;
  onVoiceProblem?(message: string): void;
  onHiccup?(message: string): void;
  /** Diagnostics: names and numbers only, never the words being spoken. */
  onEvent?(name: string, detail: PlayerEventDetail): void;
  waitLine?: WaitLineSource;
}
