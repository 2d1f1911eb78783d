// The text of one spoken turn, assembled from partial and final transcripts.

import { EndOfTurnDetector, type LearnedPace } from './endOfTurn';

const norm = (s: string) => s.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
const splitWords = (s: string) => s.split(/\s+/).filter(Boolean);
const collapse = (s: string) => s.replace(/\s+/g, ' ').trim();

export class UtteranceText {
  private settled: string[] = [];
  private partial = '';

  constructor(
    readonly seed = '',
    readonly carried = false,
  ) {}

  /** A continued turn starts with what was heard before; the recogniser may hear that start again. */
  private strip(text: string): string {
    const t = text.trim();
    if (!this.carried || this.settled.length || !this.seed.trim()) return t;
    const words = splitWords(t);
    const seedNorm = norm(this.seed);
    for (let k = words.length; k > 0; k--) {
      const head = norm(words.slice(0, k).join(' '));
      if (head && (seedNorm === head || seedNorm.endsWith(` ${head}`))) return words.slice(k).join(' ');
    }
    return t;
  }

  private isLastSettled(text: string): boolean {
    const last = this.settled.at(-1);
    return last !== undefined && norm(last) === norm(text);
  }

  setPartial(text: string): void {
    const t = this.strip(text);
    if (this.isLastSettled(t)) return;
    this.partial = t;
  }

  settle(text: string): void {
    const t = this.strip(text);
    this.partial = '';
    if (t && !this.isLastSettled(t)) this.settled.push(t);
  }

  get text(): string {
    const joined = collapse([this.seed, ...this.settled, this.partial].join(' '));
    const words = splitWords(joined);
    const half = words.length / 2;
    if (words.length >= 4 && words.length % 2 === 0) {
      const first = words.slice(0, half).join(' ');
      if (norm(first) === norm(words.slice(half).join(' '))) return first;
    }
    return joined;
  }

  get hasWords(): boolean {
    return /[\p{L}\p{N}]/u.test(this.text);
  }
}

export interface SpokenTurnOptions {
  seed?: string;
  /** The turn continues what was heard before a barge-in. */
  carried?: boolean;
  pace?: LearnedPace | null;
  onFirstWord?: (at: number) => void;
}

/** One spoken turn's text and end-of-turn detector, fed by partial and final transcripts. */
export class SpokenTurn {
  readonly utterance: UtteranceText;
  readonly detector: EndOfTurnDetector;
  firstWordAt: number | null = null;
  committed = false;

  constructor(
    now: number,
    private readonly opts: SpokenTurnOptions = {},
  ) {
    this.utterance = new UtteranceText(opts.seed ?? '', opts.carried ?? false);
    this.detector = new EndOfTurnDetector(now, opts.pace ?? null);
    // A continued turn already has its first words.
    if (opts.carried && opts.seed?.trim()) this.firstWordAt = now;
  }

  partial(text: string, now: number): void {
    this.utterance.setPartial(text);
    this.heard(text, now);
  }

  final(text: string, now: number): void {
    this.utterance.settle(text);
    this.heard(text, now);
  }

  private heard(text: string, now: number): void {
    if (this.firstWordAt === null && text.trim()) {
      this.firstWordAt = now;
      this.opts.onFirstWord?.(now);
    }
    if (!this.committed) this.detector.words(this.utterance.text, now);
  }

  get text(): string {
    return this.utterance.text;
  }
}
