// Telling Korvi's own voice, picked up by the microphone, from the user: what was played and
// when, fuzzy word matching against it, and the tests a heard text passes to count as the user.

import { isStopPhrase } from './stopPhrases';

/** Words for echo tests: Han and kana characters stand alone, apostrophes kept inside words. */
export function echoWords(text: string): string[] {
  return text
    .normalize('NFC')
    .toLowerCase()
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/([\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}])/gu, ' $1 ')
    .replace(/[^\p{L}\p{M}\p{N}']+/gu, ' ')
    .split(' ')
    .map((w) => w.replace(/^'+|'+$/g, ''))
    .filter(Boolean);
}

function oneEditApart(a: string, b: string): boolean {
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  let j = 0;
  let edits = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) {
      i++;
      j++;
      continue;
    }
    if (++edits > 1) return false;
    if (a.length > b.length) i++;
    else if (b.length > a.length) j++;
    else {
      i++;
      j++;
    }
  }
  return edits + (a.length - i) + (b.length - j) <= 1;
}

export function wordsMatch(a: string, b: string): boolean {
  return a === b || (a.length >= 4 && b.length >= 4 && oneEditApart(a, b));
}

function lcs(a: string[], b: string[]): number {
  const row = new Array<number>(b.length + 1).fill(0);
  for (let i = 1; i <= a.length; i++) {
    let diag = 0;
    for (let j = 1; j <= b.length; j++) {
      const up = row[j];
      row[j] = wordsMatch(a[i - 1], b[j - 1]) ? diag + 1 : Math.max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return row[b.length];
}

/** Are the heard words `a` found, allowing small slips, somewhere in the played words `b`? */
export function fuzzyFind(a: string[], b: string[]): boolean {
  if (!a.length) return true;
  const needed = a.length <= 3 ? a.length : Math.ceil(0.75 * a.length);
  const size = a.length + 2;
  const last = Math.max(0, b.length - size);
  for (let start = 0; start <= last; start++) {
    if (lcs(a, b.slice(start, start + size)) >= needed) return true;
  }
  return false;
}

const RECENT_MS = 1_200;
const KEEP_MS = 6_000;

interface Played {
  text: string;
  from: number;
  to: number | null;
}

/** What Korvi's voice played and when, sampled by the owner every 100 ms. */
export class PlayedTextTracker {
  items: Played[] = [];
  private playing: Played | null = null;

  observe(audibleText: string, on: boolean, now: number): void {
    const text = on ? audibleText.trim() : '';
    if (this.playing && (text !== this.playing.text || !text)) {
      this.playing.to = now;
      this.playing = null;
    }
    if (text && !this.playing) {
      this.playing = { text, from: now, to: null };
      this.items.push(this.playing);
    }
    this.items = this.items.filter((i) => i.to === null || now - i.to <= KEEP_MS);
  }

  stopped(now: number): void {
    this.observe('', false, now);
  }

  lastEnd(): number | null {
    if (this.playing) return null;
    const ends = this.items.map((i) => i.to).filter((t): t is number => t !== null);
    return ends.length ? Math.max(...ends) : null;
  }

  get played(): boolean {
    return this.items.length > 0;
  }

  isEcho(heard: string, now: number): boolean {
    const words = echoWords(heard);
    if (!words.length) return true;
    if (isStopPhrase(heard)) return false;
    const recent = this.items.filter((i) => i.to === null || now - i.to < RECENT_MS);
    if (recent.length && (words.length < 2 || fuzzyFind(words, recent.flatMap((i) => echoWords(i.text))))) return true;
    if (words.length >= 4) {
      const lately = this.items.filter((i) => i.to === null || now - i.to <= KEEP_MS);
      if (lately.some((i) => fuzzyFind(words, echoWords(i.text)))) return true;
      if (lately.length && fuzzyFind(words, lately.flatMap((i) => echoWords(i.text)))) return true;
    }
    return false;
  }
}

const plain = (s: string) =>
  s
    .toLowerCase()
    .replace(/[^a-z0-9' ]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
const plainWords = (s: string) => plain(s).split(' ').filter(Boolean);

/** Is this speech over Korvi the user's own, not Korvi's words coming back? */
export function isGenuineSpeech(heard: string, korviText: string): boolean {
  if (isStopPhrase(heard)) return true;
  const h = plain(heard);
  const words = plainWords(heard);
  if (heard.trim().length < 6 || words.length < 2) return false;
  const korvi = plain(korviText);
  if (h && ` ${korvi} `.includes(` ${h} `)) return false;
  if (words.length >= 3) {
    const spoken = new Set(plainWords(korviText));
    if (words.filter((w) => spoken.has(w)).length / words.length >= 0.7) return false;
  }
  return true;
}

/** Enough heard while paused to end Korvi's reply. */
export const passesCommitTest = (text: string): boolean =>
  isStopPhrase(text) || (text.trim().length >= 6 && plainWords(text).length >= 2);

export interface WatcherHearing {
  echoGuard: boolean;
  echoCancellation: boolean;
  now: number;
  lastSpeechStart: number | null;
}

/** A transcript from the watcher's own recognition before any level pause: does it count? */
export function watcherTranscriptCounts(heard: string, korviText: string, h: WatcherHearing): boolean {
  if (!isGenuineSpeech(heard, korviText)) return false;
  if (!h.echoGuard) return true;
  if (h.echoCancellation) return h.lastSpeechStart !== null && h.now - h.lastSpeechStart <= 2_000;
  const words = plainWords(heard);
  if (words.length < 3) return false;
  const long = words.filter((w) => w.length > 2);
  const korviLong = new Set(plainWords(korviText).filter((w) => w.length > 2));
  return !long.length || long.filter((w) => korviLong.has(w)).length / long.length < 0.4;
}
