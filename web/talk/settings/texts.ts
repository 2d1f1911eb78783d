// Texts of the voice panel in Settings and of the Talk bar on the main screen.

import type { PageListening, VoiceEngineReport } from '../input/connection/status';
import { enginesLine, isBuiltInForNow, listenerNote, shortLine, speakerNote } from '../input/connection/status';
import { softenProviderNames } from './soften';

export const VOICE_PANEL = {
  cloudVoice:
    "Korvi's speaking voice always comes from a cloud voice, never from this computer. A backup cloud voice goes behind the existing failover layer when the voice decision is made. Until then, if Korvi's voice can't speak, answers stay as text.",
  testVoice: 'Test voice',
  voiceNotReady: "Voice isn't ready in this window yet. Open a chat and try again.",
  approvalsCard: 'Approvals need a tap on the card. Korvi can read an action back, but a spoken yes never sends it.',
  talkMode: 'Talk mode',
  whoseVoice:
    "None of these modes can tell whose voice it is. A louder person right next to the microphone can still be heard. Recognizing your voice specifically would need on-device speaker recognition, which isn't built.",
  approvalsNote:
    "Approvals are always a tap or click on the card (or typing \u201capproved\u201d while it waits). Korvi never approves anything by voice, because voice can't tell whose voice it is.",
  speakingSpeed: 'Speaking speed',
  holdRow: 'Hold this key',
  holdRowNote: 'Or press and hold the mic button. Pick a key that does nothing else on this computer.',
  forget: 'Forget it',
  checkMic: 'Check the microphone',
  stopChecking: 'Stop checking',
};

export function dropsLine(n: number): string {
  if (n <= 0) return 'No connection drops in this session.';
  return `The voice connection dropped ${n} time${n === 1 ? '' : 's'} in this session.`;
}

/** Until the page knows its engine, the panel trusts the backend's report. */
export function panelListening(page: PageListening, report: VoiceEngineReport | null): PageListening {
  if (page.engine !== 'unknown' || !report) return page;
  const l = report.listener;
  return l?.engine === 'korvi' ? { engine: 'korvi', why: '' } : { engine: 'built-in', why: l?.reason ?? '' };
}

export interface PanelStatusTexts {
  engines: string;
  drops: string;
  listenerNote: string | null;
  speakerNote: string | null;
}

/** The top of the voice panel; every text passes through the provider-name softening. */
export function panelStatusTexts(page: PageListening, report: VoiceEngineReport | null, drops: number): PanelStatusTexts {
  const status = panelListening(page, report);
  const listener = listenerNote(status, report);
  const speaker = speakerNote(report);
  const soft = (t: string | null) => (t === null ? null : softenProviderNames(t));
  return {
    engines: softenProviderNames(enginesLine(status, report)),
    drops: dropsLine(drops),
    listenerNote: soft(listener),
    speakerNote: speaker !== null && speaker !== listener ? soft(speaker) : null,
  };
}

export const TALK_BAR = {
  useMac: "Use this computer's listening for now",
  notNow: 'Not now',
  macForNow: "Using this computer's built-in listening for now. Answers stay as text.",
  useKorvi: "Use Korvi's listening again",
  heldHint: '\u25cf Listening \u2014 release to send',
  turnOff: 'Turn Talk off',
};

export function holdHint(held: boolean, keyLabel: string | null): string {
  if (held) return TALK_BAR.heldHint;
  return `Hold ${keyLabel ?? 'the key'} or press and hold the mic button to talk. Nothing is heard otherwise.`;
}

/** The Talk bar's listening line and whether it is the built-in-for-now fallback. */
export function talkBarListening(page: PageListening, report: VoiceEngineReport | null): { text: string; fallback: boolean } {
  return { text: softenProviderNames(shortLine(page, report)), fallback: isBuiltInForNow(page, report) };
}
