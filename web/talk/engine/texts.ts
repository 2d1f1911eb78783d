// What Talk's engine says: the notes and reasons it shows when listening can't go the usual way, and
// the line the voice test speaks.

export const ECHO_NOTE = "Sounded like Korvi's own voice, so it wasn't sent.";
export const PRIVATE_REASON = "A private chat keeps your voice on this computer, so this computer's own recognition is listening.";
export const CONNECTING_REASON = "Korvi's listening is still connecting.";
export const NOT_READY_REASON = "The microphone wasn't ready yet.";
export const NO_RECOGNITION =
  'Voice input is not available in this browser. Use Safari or Chrome and allow microphone access.';
export const MIC_DENIED =
  "Microphone permission was denied. Allow Korvi Control to use the microphone in your desktop's privacy or sound settings, then try again.";
export const SPEECH_DENIED =
  "Speech recognition permission was denied. Allow it for Korvi Control in your desktop's privacy settings, then try again.";
export const TEST_LINE = 'Hello, this is Korvi. Can you hear me?';
export const MAC_FOR_NOW = "you chose this computer's listening for now";
export const MAC_CHOSEN_TEXT = "Korvi listens with this computer's own recognition for now and answers in text. Switch back any time from the Talk bar.";
