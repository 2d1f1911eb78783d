// The levels of a chart read the alert dialogs offer, the alert each choice makes, and the
// TradingView preview that only the reply to the latest request may fill.

import type { Market } from '../client/TraderApiClient';

export interface KeyLevel {
  kind?: string;
  low?: number;
  high?: number;
  price?: number;
  text?: string;
}

export interface AlertRead {
  id: string;
  symbol: string;
  market: Market;
  display_symbol?: string;
  decimals?: number;
  key_levels?: KeyLevel[];
  scenarios?: { bull?: { price?: number }; bear?: { price?: number }; invalidation?: { price?: number } };
}

export interface LevelEntry {
  label: string;
  price: number;
  low?: number;
  high?: number;
}

const fin = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function levelList(read: AlertRead): LevelEntry[] {
  const d = read.decimals ?? 4;
  const out: LevelEntry[] = [];
  const seen = new Set<string>();
  const push = (e: LevelEntry) => {
    const k = `${e.price.toFixed(d)}|${e.low === undefined ? '' : e.low.toFixed(d)}`;
    if (seen.has(k)) return;
    seen.add(k);
    out.push(e);
  };
  for (const k of read.key_levels ?? []) {
    if (fin(k.low) && fin(k.high)) {
      const w = k.kind === 'resistance' ? 'Resistance' : 'Support';
      push({ label: `${w} zone`, price: (k.low + k.high) / 2, low: k.low, high: k.high });
      push({ label: `${w} top`, price: k.high });
      push({ label: `${w} bottom`, price: k.low });
    } else if (fin(k.price)) {
      const text = k.text ?? '';
      const i = text.indexOf(' · ');
      push({ label: i >= 0 ? `Level: ${text.slice(i + 3)}` : 'Level', price: k.price });
    }
  }
  const s = read.scenarios ?? {};
  const extra: [string, number | undefined][] = [
    ['Bullish scenario level', s.bull?.price],
    ['Bearish scenario level', s.bear?.price],
    ['Where the structure breaks', s.invalidation?.price],
  ];
  for (const [label, price] of extra) if (fin(price)) push({ label, price });
  return out;
}

export type When = 'above' | 'below' | 'touch' | 'zone';

/** "Enters the zone" exists only for a zone; picking another level shows "Closes above" again. */
export const whenAfterPick = (entry: LevelEntry | null, when: When): When => (when === 'zone' && entry?.low === undefined ? 'above' : when);

export function levelAlert(read: AlertRead, entry: LevelEntry | null, price: number, when: When, note: string, repeat: boolean) {
  const base = { symbol: read.symbol, market: read.market, timeframe: '15m', note, source: 'card', quiet_hours: null, repeat, cooldown_minutes: 60, enabled: true };
  if (when === 'zone' && entry?.low !== undefined && entry.high !== undefined) return { ...base, kind: 'zone', params: { low: entry.low, high: entry.high, event: 'enter' } };
  if (when === 'touch') return { ...base, kind: 'price_touch', params: { level: price } };
  return { ...base, kind: 'price_cross', params: { level: price, direction: when === 'below' ? 'below' : 'above' } };
}

/** "Bull  Flag" → "bull_flag". */
export const patternName = (typed: string) => typed.trim().toLowerCase().replace(/\s+/g, '_');

export interface TvRequest {
  symbol: string;
  market: Market;
  price: number;
  condition: string;
  message: string;
}

export function tvRequest(read: AlertRead, entry: LevelEntry): TvRequest {
  const d = read.decimals ?? 4;
  const price = Number(entry.price.toFixed(d));
  return { symbol: read.symbol, market: read.market, price, condition: 'crossing', message: `Korvi: ${read.display_symbol || read.symbol} ${entry.label.toLowerCase()} ${price}` };
}

/**
 * Previews of a TradingView alert: each request is tagged, only the reply to the latest one is
 * shown, and confirming sends exactly the request whose preview is on screen.
 */
export class TvPreview<Reply> {
  private tag = 0;
  private shown: { req: TvRequest; reply: Reply } | null = null;

  constructor(private readonly send: (req: TvRequest & { confirm: boolean }) => Promise<Reply>) {}

  get preview(): Reply | null {
    return this.shown?.reply ?? null;
  }

  /** Asks for a preview; resolves with the reply, or null when a later request overtook it. */
  async request(req: TvRequest): Promise<Reply | null> {
    const mine = ++this.tag;
    this.shown = null;
    const reply = await this.send({ ...req, confirm: false });
    if (mine !== this.tag) return null;
    this.shown = { req, reply };
    return reply;
  }

  confirm(): Promise<Reply> {
    if (!this.shown) return Promise.reject(new Error('Nothing to confirm yet.'));
    return this.send({ ...this.shown.req, confirm: true });
  }
}
