// What Talk's engine says: the notes and reasons it shows when listening can't go the usual way, and
// the voice test's line and what it explains afterwards.

export const ECHO_NOTE = "Sounded like Korvi's own voice, so it wasn't sent.";
export const PRIVATE_REASON = "A private chat keeps your voice on this computer, so this computer's own recognition is listening.";
export const CONNECTING_REASON = "Korvi's listening is still connecting.";
export const NOT_READY_REASON = "The microphone wasn't ready yet.";
export const NO_RECOGNITION =
  'Voice input is not available in this browser. Use Chrome or Chromium and allow microphone access.';
export const MIC_DENIED =
  "Microphone permission was denied. Allow Korvi Control to use the microphone in your desktop's privacy or sound settings, then try again.";
export const SPEECH_DENIED =
  "Speech recognition permission was denied. Allow it for Korvi Control in your desktop's privacy settings, then try again.";
export const TEST_LINE = 'Hello, this is Korvi. Can you hear me?';
export const MAC_FOR_NOW = "you chose this computer's listening for now";
export const MAC_CHOSEN_TEXT = "Korvi listens with this computer's own recognition for now and answers in text. Switch back any time from the Talk bar.";
export const MIC_SWITCHED = 'The microphone was disconnected. Korvi is listening with another microphone now.';
export const LISTENING_BACK = "Listening with Korvi's own listening again.";
export const voiceInputStopped = (word: string): string => `Voice input stopped: ${word}.`;

export const VOICE_TEST = {
  problem: (problem: string): string => `Korvi couldn't speak that: ${problem}`,
  noSound: 'Korvi asked its voice to speak, but no sound started. Check the volume and the output device.',
  audioHeld: (state: string): string =>
    `The voice arrived, but this window's audio is ${state === 'suspended' ? 'blocked' : state}. Click anywhere in the window and try again.`,
  heard: (afterMs: number): string => `You should be hearing Korvi now (the sound started after ${(afterMs / 1000).toFixed(1)} s).`,
};
