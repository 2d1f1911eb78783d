// The text of one spoken turn, assembled from partial and final transcripts.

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
