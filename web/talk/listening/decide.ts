// What an utterance means while a reply is in flight, what Korvi answers, and how texts said
// around a reply are merged or queued.

import { isStopPhrase } from './stopPhrases';

export type ReplyState = 'working' | 'speaking';

export type Decision =
  | { action: 'ignore' }
  | { action: 'stop' }
  | { action: 'interrupt'; text: string }
  | { action: 'interject'; text: string }
  | { action: 'queue'; text: string };

export interface Utterance {
  text: string;
  /** A voice turn (with its trust), a text re-sent from the ignored list, or typed text. */
  origin: 'voice' | 'ignored' | 'typed';
  trusted: boolean;
  /** Korvi's voice is playing right now. */
  voicePlaying: boolean;
}

function shortDecision(text: string, hasConversation: boolean): Decision {
  if (isStopPhrase(text)) return { action: 'stop' };
  return hasConversation ? { action: 'interject', text } : { action: 'queue', text };
}

export function decide(u: Utterance, state: ReplyState, hasConversation: boolean): Decision {
  const text = u.text.trim();
  const full = u.origin !== 'typed' || u.voicePlaying;
  if (!full) return shortDecision(text, hasConversation);
  const trusted = u.origin === 'ignored' || u.origin === 'typed' || u.trusted;
  if (!text || !trusted) return { action: 'ignore' };
  if (state === 'speaking') return isStopPhrase(text) ? { action: 'stop' } : { action: 'interrupt', text };
  return shortDecision(text, hasConversation);
}

export const ANSWER_SHOW_MS = 5_000;

/** Korvi's short answer to a stop, instruction or queued text; null when he says nothing. */
export function answerFor(kind: 'stop' | 'instruction' | 'queue', accepted: boolean, state: ReplyState): string | null {
  if (kind === 'stop') return state === 'speaking' ? 'Stopped.' : "Stopping. I'll tell you what got done.";
  if (state === 'speaking') return null;
  return kind === 'instruction' && accepted ? 'Got it.' : "Got it. I'm still working on your last request, so I'll do this next.";
}

export interface IdleVoiceTurn {
  text: string;
  at: number;
}

const MERGE_WINDOW_MS = 8_000;

/** Two quick voice turns before Korvi answers are one request. */
export function mergeInterruption(last: IdleVoiceTurn | null, text: string, now: number, korviSpoke: boolean): string | null {
  if (!last || !text.trim() || isStopPhrase(text) || korviSpoke) return null;
  if (now - last.at > MERGE_WINDOW_MS) return null;
  return `${last.text} ${text}`.replace(/\s+/g, ' ').trim();
}

export function joinQueued(queued: string[], pending: string | null): string | null {
  const parts = [...queued, pending ?? ''].map((t) => t.trim()).filter(Boolean);
  if (!parts.length) return null;
  return parts.join('. ').replace(/\.{2,}/g, '.');
}
