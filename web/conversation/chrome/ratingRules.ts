// When a finished chat may be asked how it went: the facts counted from its messages and the
// reasons not to ask yet.

import type { ChatMessage } from '../types';

export const QUIET_MS = 10 * 60_000;
export const BETWEEN_PROMPTS_MS = 30 * 60_000;
export const SHOWN_AFTER_MS = 2000;
export const RETRY_AFTER_MS = 30_000;
export const LEFT_CHAT_AFTER_MS = 700;
export const CHECK_SLACK_MS = 250;

export interface ChatFacts {
  users: number;
  korvi: number;
  latest: number;
  lastIsUser: boolean;
  pageRows: boolean;
  branch: boolean;
  newUserMessages: number;
}

const PAGE_MADE = ['streaming-', 'pending-', 'stopped-'];

export function timeOf(v: unknown): number {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string') {
    const t = Date.parse(v);
    if (!Number.isNaN(t)) return t;
  }
  return 0;
}

const counts = (m: ChatMessage) =>
  typeof m.content === 'string' && m.content.trim() !== '' && !m.failed && !PAGE_MADE.some((p) => m.id.startsWith(p));

export function chatFacts(messages: readonly ChatMessage[], chat: { created?: unknown; branched?: boolean }): ChatFacts {
  const created = timeOf(chat.created);
  let users = 0;
  let korvi = 0;
  let latest = 0;
  let lastIsUser = false;
  let newUserMessages = 0;
  for (const m of messages) {
    if (!counts(m)) continue;
    const at = timeOf(m.created_at);
    if (m.role === 'user') {
      users += 1;
      if (at > created) newUserMessages += 1;
    } else if (m.role === 'assistant') korvi += 1;
    else continue;
    latest = Math.max(latest, at);
    lastIsUser = m.role === 'user';
  }
  const pageRows = messages.some((m) => m.id.startsWith('streaming-') || m.id.startsWith('pending-'));
  return { users, korvi, latest, lastIsUser, pageRows, branch: chat.branched === true, newUserMessages };
}

export function worthAsking(f: ChatFacts): boolean {
  return f.users >= 2 && f.korvi >= 2 && (!f.branch || f.newUserMessages >= 1);
}

export interface Moment {
  privateChat: boolean;
  talking: boolean;
  busy: boolean;
  speaking: boolean;
  approval: boolean;
  asked: boolean;
  lastPromptAt: number;
  now: number;
}

export type Verdict = { ask: true } | { ask: false; reason: string; wait?: number };

/** The first reason not to ask now, in the order they are checked; a wait when only time is missing. */
export function verdict(f: ChatFacts, m: Moment, quietCounts: boolean): Verdict {
  if (m.privateChat) return { ask: false, reason: 'private' };
  if (m.talking) return { ask: false, reason: 'talking' };
  if (m.asked) return { ask: false, reason: 'asked' };
  if (f.users < 2 || f.korvi < 2) return { ask: false, reason: 'short' };
  if (f.branch && f.newUserMessages < 1) return { ask: false, reason: 'branch' };
  if (m.busy || f.pageRows || f.lastIsUser) return { ask: false, reason: 'busy' };
  if (m.speaking) return { ask: false, reason: 'speaking' };
  if (m.approval) return { ask: false, reason: 'approval' };
  const sincePrompt = m.now - m.lastPromptAt;
  if (m.lastPromptAt > 0 && sincePrompt < BETWEEN_PROMPTS_MS)
    return { ask: false, reason: 'recent', wait: BETWEEN_PROMPTS_MS - sincePrompt };
  if (quietCounts) {
    const quietLeft = f.latest + QUIET_MS - m.now;
    if (quietLeft > 0) return { ask: false, reason: 'quiet', wait: quietLeft };
  }
  return { ask: true };
}
