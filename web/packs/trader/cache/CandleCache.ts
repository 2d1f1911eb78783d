// Decoded candles shared by every chart of the page, most recently used last, so switching back to
// a symbol draws at once and only the least recently used keys are dropped.

import type { BarColumns } from '../chart/columns';

export interface CandleEntry {
  bars: BarColumns;
  decimals: number;
  stepMs: number;
  /** When it was stored (ms). */
  at: number;
  stale: boolean;
  note: string | null;
  /** No older bars exist. */
  exhausted: boolean;
}

export class CandleCache {
  private readonly entries = new Map<string, CandleEntry>();

  constructor(
    readonly limit = 24,
    readonly freshMs = 20_000,
  ) {}

  static key(symbol: string, market: string, timeframe: string): string {
    return `${market}:${symbol}:${timeframe}`;
  }

  get(key: string): CandleEntry | undefined {
    const entry = this.entries.get(key);
    if (entry) {
      this.entries.delete(key);
      this.entries.set(key, entry);
    }
    return entry;
  }

  put(key: string, entry: CandleEntry): void {
    this.entries.delete(key);
    this.entries.set(key, entry);
    while (this.entries.size > this.limit) {
      const oldest = this.entries.keys().next().value as string;
      this.entries.delete(oldest);
    }
  }

  isFresh(key: string, now: number = Date.now()): boolean {
    const entry = this.entries.get(key);
    return entry !== undefined && now - entry.at < this.freshMs;
  }

  get size(): number {
    return this.entries.size;
  }

  clear(): void {
    this.entries.clear();
  }
}

/** The one cache every chart of the page shares. */
export const candleCache = new CandleCache();
