// The user's own alerts without React: the kinds with their labels and default params, the template
// of a new alert, what the editor sends, and the line each alert shows in the list.

import type { Market } from '../client/TraderApiClient';
import { patternName } from './levels';

export type AlertKind = 'price_cross' | 'price_touch' | 'trendline' | 'zone' | 'pattern' | 'oi_change' | 'funding' | 'volume_spike' | 'flow';

export type Params = Record<string, string | number>;

export interface QuietHours {
  start: string;
  end: string;
  tz: string;
}

export interface UserAlert {
  id?: string | number;
  symbol: string;
  market: Market;
  timeframe: string;
  kind: AlertKind | string;
  params: Params;
  note: string;
  source: string;
  quiet_hours: QuietHours | null;
  repeat: boolean;
  cooldown_minutes: number;
  enabled: boolean;
  describe?: string;
  fired_count?: number;
}

export interface AlertMarket {
  symbol: string;
  market: Market;
  display: string;
}

export const KINDS: { kind: AlertKind; label: string; defaults: Params }[] = [
  { kind: 'price_cross', label: 'Price closes across a level', defaults: { level: '', direction: 'above' } },
  { kind: 'price_touch', label: 'Price touches a level', defaults: { level: '' } },
  { kind: 'trendline', label: 'Price closes across a trendline', defaults: {} },
  { kind: 'zone', label: 'Price enters or leaves a zone', defaults: { low: '', high: '', event: 'enter' } },
  { kind: 'pattern', label: 'A pattern forms or breaks out', defaults: { event: 'breaks', pattern: '' } },
  { kind: 'oi_change', label: 'Open interest changes by X% in Y hours', defaults: { pct: 8, hours: 24, direction: 'either' } },
  { kind: 'funding', label: 'Funding flips or goes extreme', defaults: { event: 'flip' } },
  { kind: 'volume_spike', label: 'A volume spike', defaults: { ratio: 2.5 } },
  { kind: 'flow', label: 'A spot-led or perp-led move', defaults: { event: 'spot_led' } },
];

/** Kinds whose condition is checked on a timeframe the user picks. */
export const TIMEFRAME_KINDS: readonly string[] = ['pattern', 'volume_spike', 'flow', 'price_cross'];

export const COOLDOWNS = [15, 60, 240, 1440] as const;

export const cooldownLabel = (m: number) => (m === 15 ? '15 minutes' : m === 1440 ? 'day' : `${m / 60} hour${m > 60 ? 's' : ''}`);

export const defaultsOf = (kind: string): Params => ({ ...(KINDS.find((k) => k.kind === kind)?.defaults ?? {}) });

export function newAlert(markets: readonly AlertMarket[]): UserAlert {
  const first = markets[0];
  return {
    symbol: first?.symbol ?? '',
    market: first?.market ?? 'perp',
    timeframe: '15m',
    kind: 'price_cross',
    params: defaultsOf('price_cross'),
    note: '',
    source: 'app',
    quiet_hours: null,
    repeat: false,
    cooldown_minutes: 60,
    enabled: true,
  };
}

const WORDS = new Set(['direction', 'event', 'pattern']);

/** Params as sent: a text that reads as a number becomes that number, except the word-valued ones. */
export function paramsForSave(params: Params): Params {
  const out: Params = {};
  for (const [k, v] of Object.entries(params)) {
    const text = typeof v === 'string' ? v.trim() : '';
    out[k] = typeof v === 'string' && !WORDS.has(k) && text !== '' && Number.isFinite(Number(text)) ? Number(text) : v;
  }
  return out;
}

/** What the editor sends: numbers as numbers and a pattern named the way the engine names it. */
export function paramsToSend(kind: string, params: Params): Params {
  const out = paramsForSave(params);
  if (kind === 'pattern') out.pattern = patternName(String(params.pattern ?? ''));
  return out;
}

/** The params a kind cannot do without, left empty. */
export function missingParams(kind: string, params: Params): string[] {
  const need = kind === 'price_cross' || kind === 'price_touch' ? ['level'] : kind === 'zone' ? ['low', 'high'] : [];
  return need.filter((k) => String(params[k] ?? '').trim() === '');
}

/** The small line under an alert's description: its note, how it repeats, quiet hours, firings, state and source. */
export function alertLine(a: UserAlert): string {
  const fired = a.fired_count ?? 0;
  return [
    a.note,
    a.repeat ? `repeats · at most every ${a.cooldown_minutes} min` : 'once',
    a.quiet_hours ? `quiet ${a.quiet_hours.start}–${a.quiet_hours.end}` : '',
    fired > 0 ? `fired ${fired}×` : 'not fired yet',
    a.enabled ? '' : 'off',
    a.source ? `from ${a.source}` : '',
  ]
    .filter(Boolean)
    .join(' · ');
}

/** Quiet hours as switched on: 22:00 to 07:00 where the user is. */
export function defaultQuietHours(): QuietHours {
  let tz = 'UTC';
  try {
    tz = Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    // an engine without time zones keeps UTC
  }
  return { start: '22:00', end: '07:00', tz };
}
