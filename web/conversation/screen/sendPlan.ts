// The first steps of a send: what a given text becomes before any row is drawn.

import type { ChatFile } from '../types';

export const STILL_OPENING = 'Wait for the attached file to finish opening, then send.';
export const IMAGE_PROMPT = 'Please inspect and describe the attached image(s).';
export const FILE_PROMPT = 'Please inspect and summarize the attached file(s).';

export interface SendInput {
  text: string;
  /** Typed in the composer; false for texts the page hands over (events, queued interjections). */
  typed: boolean;
  retry: boolean;
  replyRunning: boolean;
  /** A previous send is still waiting for its set-up (the chat choices to be saved). */
  settingUp: boolean;
  attachments: readonly ChatFile[];
  hasChat: boolean;
}

export type SendPlan =
  | { kind: 'error'; text: string }
  | { kind: 'interject'; text: string; clearDraft: boolean }
  | { kind: 'drop' }
  | { kind: 'ignore' }
  /** Typed before the open chat has loaded: the text stays in the composer and goes once it has. */
  | { kind: 'wait' }
  | { kind: 'send'; message: string };

const statusOf = (f: ChatFile) => f.extraction_status ?? f.status ?? 'ready';
const isImage = (f: ChatFile) => (f.content_type ?? '').startsWith('image/');

export function planSend(input: SendInput): SendPlan {
  const text = input.text.trim();
  if (input.attachments.some((f) => statusOf(f) === 'processing')) return { kind: 'error', text: STILL_OPENING };
  if (input.replyRunning) {
    if (!text) return { kind: 'ignore' };
    if (!input.typed || input.attachments.length === 0) return { kind: 'interject', text, clearDraft: input.typed };
    // Files go with a new message, and only one reply runs at a time: the draft waits.
    return { kind: 'ignore' };
  }
  if (input.settingUp) return { kind: 'drop' };
  if (!text && input.attachments.length === 0) return { kind: 'ignore' };
  if (!input.hasChat) return input.typed ? { kind: 'wait' } : { kind: 'ignore' };
  if (!text) return { kind: 'send', message: input.attachments.some(isImage) ? IMAGE_PROMPT : FILE_PROMPT };
  return { kind: 'send', message: text };
}

/** "New conversation" chats take their first user message as the title: collapsed, at most 60 characters. */
export function titleFromText(text: string): string {
  const t = text.replace(/\s+/g, ' ').trim();
  const chars = [...t];
  if (chars.length === 0) return 'New conversation';
  return chars.length <= 60 ? t : `${chars.slice(0, 57).join('')}...`;
}
