// Talk's engine rules that decide something: hold keys, when a new turn starts by itself, when the
// barge-in watcher runs, which voice turns are sent twice, and the small formats it reports.

import { holdKeyMatches, type TalkSettings } from '../settings';

// ---- hold keys ----

type KeyFacts = Pick<KeyboardEvent, 'code' | 'repeat' | 'target'>;

/** A key-down that starts holding: the chosen key in hold mode, not a repeat, not already held. */
export const holdStarts = (e: KeyFacts, s: Pick<TalkSettings, 'mode' | 'holdKey'>, held: boolean): boolean =>
  s.mode === 'hold' && !held && holdKeyMatches(e, s.holdKey);

/** A key-up that releases: the chosen key while held. */
export const holdReleases = (e: Pick<KeyboardEvent, 'code'>, s: Pick<TalkSettings, 'holdKey'>, held: boolean): boolean =>
  held && e.code === s.holdKey;

// ---- a new turn by itself ----

export interface RelistenFacts {
  holdMode: boolean;
  builtInRecognition: boolean;
  talk: boolean;
  replying: boolean;
  speaking: boolean;
  turnOpen: boolean;
  micBlocked: boolean;
}

/** When a turn begins by itself, and whether it is an automatic one (the user speaks while Korvi works). */
export function relisten(f: RelistenFacts): { delayMs: number; automatic: boolean } | null {
  if (f.holdMode || !f.builtInRecognition || !f.talk || f.turnOpen || f.speaking || f.micBlocked) return null;
  return f.replying ? { delayMs: 250, automatic: true } : { delayMs: 300, automatic: false };
}

// ---- barge-in ----

export interface WatchFacts {
  speaking: boolean;
  talk: boolean;
  voiceReplies: boolean;
  holdMode: boolean;
  recognition: boolean;
  turnOpen: boolean;
}

export const watchesBargeIn = (f: WatchFacts): boolean =>
  f.speaking && f.talk && f.voiceReplies && !f.holdMode && f.recognition && !f.turnOpen;

// ---- sending ----

const DEDUPE_WINDOW_MS = 8_000;
const IDS_KEPT = 200;
const IDS_AFTER_TRIM = 100;

export const normaliseTurn = (text: string): string =>
  text
    .toLowerCase()
    .replace(/[^a-z0-9 ]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();

/** Recently sent voice turns: the same turn delivered twice (by id, or the same words soon after) goes once. */
export class TurnDeduper {
  dropped = 0;
  private ids: string[] = [];
  private last: { text: string; at: number } | null = null;

  /** True when the turn may be sent; a turn that may not is counted as dropped. */
  accept(id: string, text: string, now: number): boolean {
    const norm = normaliseTurn(text);
    const sameWords = this.last !== null && norm.split(' ').filter(Boolean).length >= 3 && norm === this.last.text && now - this.last.at <= DEDUPE_WINDOW_MS;
    if (this.ids.includes(id) || sameWords) {
      this.dropped += 1;
      return false;
    }
    this.ids.push(id);
    if (this.ids.length > IDS_KEPT) this.ids = this.ids.slice(-IDS_AFTER_TRIM);
    this.last = { text: norm, at: now };
    return true;
  }
}

/** A turn clock id: 9 random bytes, each as two base-36 digits. */
export function turnClockId(random: (n: number) => Uint8Array = (n) => crypto.getRandomValues(new Uint8Array(n))): string {
  return Array.from(random(9), (b) => b.toString(36).padStart(2, '0')).join('');
}

/** The usage event's reason word. */
export function stopReasonWord(reason: string): string {
  const word = reason
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .slice(0, 40);
  return word || 'other';
}

export function sessionLength(ms: number): { length: string; minutes: number; seconds: number } {
  const seconds = Math.min(14_400, Math.max(0, Math.round(ms / 1000)));
  const minutes = Math.min(240, Math.floor(seconds / 60));
  const length = seconds < 30 ? 'under_30s' : seconds < 120 ? '30s_2m' : seconds < 300 ? '2_5m' : seconds < 900 ? '5_15m' : 'over_15m';
  return { length, minutes, seconds };
}

export const appVersionField = (v: unknown): string => (typeof v === 'string' && /^[0-9][0-9A-Za-z.-]{0,19}$/.test(v) ? v : '');

// ---- a merged interruption takes the place of what it merges ----

interface RowLike {
  id: string;
  role: string;
  content?: string | null;
  stopped_early?: boolean;
}

const PAGE_ENDED = /^(stopped|unfinished|failed)-/;

/**
 * The rows a merged interruption replaces: the trailing replies that stopped, failed or are empty,
 * then the user message before them when the merged text starts with that message's text.
 */
export function rowsReplacedByMerge(rows: readonly RowLike[], merged: string): string[] {
  const drop: string[] = [];
  let i = rows.length - 1;
  for (; i >= 0; i--) {
    const m = rows[i];
    const ended = PAGE_ENDED.test(m.id) || m.stopped_early === true || !(m.content ?? '').trim();
    if (m.role !== 'assistant' || !ended) break;
    drop.push(m.id);
  }
  const before = rows[i];
  const text = (before?.content ?? '').trim();
  if (before?.role === 'user' && text && normaliseTurn(merged).startsWith(normaliseTurn(text))) drop.push(before.id);
  return drop;
}
