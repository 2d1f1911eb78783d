// When has the user finished speaking? The wait after the last word depends on how the text so
// far ends and on this user's own pace, learned from the pauses between their words.

import { readStorage, writeStorage } from '../../../core/stores';
import { isStopPhrase } from '../../listening/stopPhrases';

export const PACE_KEY_PREFIX = 'korvi-talk-pace:';
const PACE_MIN = 400;
const PACE_MAX = 5_000;
const PACE_KEEP = 24;
const DEFAULT_PAUSE = 700;
export const GIVE_UP_MS = 8_000;
const WAITING_SHOWN_AFTER_MS = 300;

export const paceKey = (userId: string | null | undefined) => `${PACE_KEY_PREFIX}${userId || 'anon'}`;

const inRange = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= PACE_MIN && v <= PACE_MAX;

/** The user's typical pause between words, kept in web storage per user. */
export class LearnedPace {
  samples: number[];

  constructor(
    private readonly key: string,
    private readonly storage?: Storage | null,
  ) {
    let stored: unknown = [];
    try {
      stored = JSON.parse(readStorage(key, storage) ?? '[]');
    } catch {
      stored = [];
    }
    this.samples = Array.isArray(stored) ? stored.filter(inRange).slice(-PACE_KEEP) : [];
  }

  record(gap: number): void {
    if (!inRange(gap)) return;
    this.samples.push(Math.round(gap));
    if (this.samples.length > PACE_KEEP) this.samples.splice(0, this.samples.length - PACE_KEEP);
    writeStorage(this.key, JSON.stringify(this.samples), this.storage);
  }

  typicalMs(): number {
    const n = this.samples.length;
    if (n < 3) return DEFAULT_PAUSE;
    const sorted = [...this.samples].sort((a, b) => a - b);
    return Math.max(500, Math.min(2_500, sorted[Math.min(n - 1, Math.floor(0.75 * n))]));
  }

  clear(): void {
    this.samples = [];
    writeStorage(this.key, '[]', this.storage);
  }
}

// ---- how a text ends ----

const CLOSE = `["'\u201d\u2019\u00bb]*`;
const TRAILING = new RegExp(`(?:\\.\\.\\.?|\u2026|[,;:\\-\u2013\u2014])${CLOSE}\\s*$`);
const ENDS_SENTENCE = new RegExp(`[.?!]${CLOSE}\\s*$`);
const ENDS_FINAL = new RegExp(`[.?!\u2026]${CLOSE}\\s*$`);
const ENDS_BREAK = new RegExp(`[,;:\\-\u2013\u2014]${CLOSE}\\s*$`);
const QUESTION = new RegExp(`\\?${CLOSE}\\s*$`);

const FILLERS = new Set(['uh', 'um', 'er', 'erm', 'ah', 'hmm', 'mm']);
const JOINERS = new Set(['and', 'but', 'because', 'cause', 'or', 'then', 'so', 'plus', 'also']);
const SO_AFTER = new Set(['think', 'guess', 'hope', 'believe', 'suppose', 'said']);
const SO_PAIRS = new Set(['why', 'if', 'and', 'or', 'so']);
const DANGLING = new Set(
  (
    "a an the and but or so because to of for with i it's it is its that's there's here's i'm i've i'll i'd if then " +
    'when while my your his her their our this these those in on at by from about like is are was were um uh erm'
  ).split(' '),
);
DANGLING.add('it is');
const SHORT_COMPLETE = new Set(['yes', 'yeah', 'yep', 'no', 'nope', 'ok', 'okay', 'sure', 'thanks', 'stop', 'continue', 'go']);
const OPEN_ENDED = new Set(
  (
    "and but or so because cause then if when while that which who where with without to of for from in on at by " +
    "about like the a an my your his her their our its this these those some any is are was were be i i'm we you " +
    "they he she it's um uh erm hmm well maybe just also plus than into onto can could would should will do does did what's let's"
  ).split(' '),
);

/** Lower-case words with apostrophes kept (curly ones made straight). */
export function speechWords(text: string): string[] {
  return (text.toLowerCase().replace(/[\u2018\u2019]/g, "'").match(/[\p{L}\p{N}']+/gu) ?? [])
    .map((w) => w.replace(/^'+|'+$/g, ''))
    .filter(Boolean);
}

function trailsOff(text: string, words: string[]): boolean {
  const last = words.at(-1);
  return TRAILING.test(text) || (last !== undefined && FILLERS.has(last));
}

function soIsFinished(text: string, words: string[]): boolean {
  if (!ENDS_SENTENCE.test(text)) return false;
  const [a, b] = [words.at(-3), words.at(-2)];
  if (b !== undefined && SO_PAIRS.has(b)) return true;
  return a !== undefined && b !== undefined && ['i', 'we', 'you'].includes(a) && SO_AFTER.has(b);
}

export function soundsUnfinished(text: string): boolean {
  const words = speechWords(text);
  const last = words.at(-1);
  if (trailsOff(text, words)) return true;
  if (last === 'like' && !ENDS_SENTENCE.test(text)) return true;
  if (last !== undefined && JOINERS.has(last)) return !(last === 'so' && soIsFinished(text, words));
  return (text.match(/,/g)?.length ?? 0) >= 2 && !ENDS_SENTENCE.test(text);
}

export function endsDangling(text: string): boolean {
  if (ENDS_FINAL.test(text)) return false;
  const words = speechWords(text);
  const one = words.at(-1);
  const two = words.slice(-2).join(' ');
  return (one !== undefined && DANGLING.has(one)) || (words.length >= 2 && DANGLING.has(two));
}

export function isQuestion(text: string): boolean {
  if (!QUESTION.test(text) || speechWords(text).length < 3) return false;
  const afterBreak = text.split(/[,;:]/).at(-1) ?? '';
  return text.split(/[,;:]/).length === 1 || speechWords(afterBreak).length !== 1;
}

export function soundsComplete(text: string): boolean {
  const t = text.trim();
  if (!t) return false;
  const stop = isStopPhrase(t);
  if (soundsUnfinished(t) && !stop) return false;
  if (stop || ENDS_FINAL.test(t)) return true;
  if (ENDS_BREAK.test(t)) return false;
  const words = speechWords(t);
  if (words.length === 1) return SHORT_COMPLETE.has(words[0]);
  const last = words.at(-1);
  return last === undefined || !OPEN_ENDED.has(last);
}

/** How long to wait after the last activity before the turn ends, for this text and pause. */
export function endOfTurnWaitMs(text: string, typicalPause = DEFAULT_PAUSE): number {
  const n = typicalPause;
  const t = text.trim();
  const longWait = () => Math.min(3_000, Math.max(1_400, 1.5 * n) + (endsDangling(t) ? 1_200 : 0));
  if (isStopPhrase(t)) return 600;
  if (trailsOff(t, speechWords(t))) return Math.min(3_000, Math.max(2_000, 2 * n));
  if (soundsUnfinished(t)) return longWait();
  if (isQuestion(t)) return 250;
  if (soundsComplete(t)) return Math.max(600, Math.round(0.6 * n));
  return longWait();
}

export type TurnCheck = 'end' | 'wait' | 'give_up';

export class EndOfTurnDetector {
  private text = '';
  private lastActivity: number;
  private readonly start: number;

  constructor(
    now: number,
    private readonly pace: LearnedPace | null = null,
  ) {
    this.start = now;
    this.lastActivity = now;
  }

  words(text: string, t: number): void {
    const trimmed = text.trim();
    // Streaming recognisers repeat the same partial; only new words are new activity.
    if (trimmed === this.text) return;
    if (trimmed && this.text) this.pace?.record(t - this.lastActivity);
    this.text = trimmed;
    this.lastActivity = t;
  }

  voice(t: number): void {
    this.lastActivity = Math.max(this.lastActivity, t);
  }

  waitMs(): number {
    return endOfTurnWaitMs(this.text, this.pace?.typicalMs() ?? DEFAULT_PAUSE);
  }

  check(t: number): TurnCheck {
    if (!this.text) return t - this.start >= GIVE_UP_MS ? 'give_up' : 'wait';
    return t - this.lastActivity >= this.waitMs() ? 'end' : 'wait';
  }

  waitingForMore(t: number): boolean {
    return !!this.text && t - this.lastActivity >= WAITING_SHOWN_AFTER_MS && this.check(t) === 'wait';
  }

  get lastSpeech(): number {
    return this.lastActivity;
  }

  get transcript(): string {
    return this.text;
  }
}
