// Fixed lines ("One sec, checking.") fetched ahead, so that a reply opening with one sounds at once.

import type { Timers } from './audio';
import { minimumSamples } from './pcm';
import type { SpeechPlayerOptions } from './playerOptions';
import { requestPiece } from './speechStream';

const sampleCount = (blocks: Float32Array[]) => blocks.reduce((n, b) => n + b.length, 0);

export class FixedLineCache {
  private readonly lines = new Map<string, Float32Array[]>();
  private readonly warming = new Set<string>();
  private readonly opts: SpeechPlayerOptions;
  private readonly timers: Timers;
  private readonly timeoutMs: number;
  private readonly rate: number;

  constructor(opts: SpeechPlayerOptions, timers: Timers, timeoutMs: number, rate: number) {
    this.opts = opts;
    this.timers = timers;
    this.timeoutMs = timeoutMs;
    this.rate = rate;
  }

  get(text: string): Float32Array[] | undefined {
    return this.lines.get(text);
  }

  set(text: string, blocks: Float32Array[]): void {
    this.lines.set(text, blocks);
  }

  clear(): void {
    this.lines.clear();
  }

  /** Fetches the lines not cached yet; failures only mean no cache entry. */
  warm(texts: string[]): void {
    for (const text of texts) {
      const key = text.trim();
      if (!key || this.lines.has(key) || this.warming.has(key)) continue;
      this.warming.add(key);
      void this.warmOne(key).finally(() => this.warming.delete(key));
    }
  }

  private async warmOne(text: string): Promise<void> {
    const blocks: Float32Array[] = [];
    const outcome = await requestPiece({
      fetchPcm: this.opts.fetchPcm,
      text,
      previous: '',
      next: '',
      controller: new AbortController(),
      timers: this.timers,
      timeoutMs: this.timeoutMs,
      perRead: false,
      isCurrent: () => true,
      onSamples: (samples) => blocks.push(samples),
    });
    // Warming is a nicety: a line that failed is simply fetched when it is spoken.
    if (outcome?.ok && sampleCount(blocks) >= minimumSamples(text, this.rate)) this.lines.set(text, blocks);
  }
}
