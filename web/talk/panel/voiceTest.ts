// The Settings voice test runs through whichever main screen can speak in this window; the
// panel only asks, so it works (and explains itself) when no chat is open.

import { VOICE_PANEL } from '../settings';

/** Speaks a short line and answers with what happened, in a sentence for the user. */
export type VoiceTest = () => Promise<string>;

let registered: VoiceTest | null = null;

/** Makes `test` the window's voice test; the returned function takes it back (and only it). */
export function registerVoiceTest(test: VoiceTest): () => void {
  registered = test;
  return () => {
    if (registered === test) registered = null;
  };
}

export async function runVoiceTest(): Promise<string> {
  const test = registered;
  if (!test) return VOICE_PANEL.voiceNotReady;
  try {
    return await test();
  } catch (err) {
    return `Korvi couldn't speak that: ${err instanceof Error ? err.message : String(err)}`;
  }
}
