// The account panels' small decisions, kept apart from the drawing so they can be checked alone.

import { SECURITY_TEXT as S } from './texts';

export const MIN_PASSWORD = 10;
export const POLL_MS = 2_000;
export const WAIT_LIMIT_MS = 10 * 60 * 1000;

export interface Place {
  id: string;
  label?: string;
  kind?: string;
  current?: boolean;
  created_at?: number | null;
  last_seen_at?: number | null;
}

const ms = (t: number) => (t < 1e12 ? t * 1000 : t);

/** The current place first, then the most recently used; places never seen go last. */
export function sortPlaces(places: readonly Place[]): Place[] {
  const seen = (p: Place) => (typeof p.last_seen_at === 'number' ? ms(p.last_seen_at) : -Infinity);
  return [...places].sort((a, b) => Number(!!b.current) - Number(!!a.current) || seen(b) - seen(a));
}

export function lastUsedText(lastSeen: number | null | undefined, now = Date.now()): string {
  if (typeof lastSeen !== 'number' || !lastSeen) return 'Last used a while ago';
  const minutes = Math.max(0, (now - ms(lastSeen)) / 60_000);
  if (minutes < 2) return 'Last used just now';
  if (minutes < 60) return `Last used ${Math.round(minutes)} minutes ago`;
  const hours = Math.round(minutes / 60);
  if (minutes < 48 * 60) return `Last used ${hours} ${hours === 1 ? 'hour' : 'hours'} ago`;
  return `Last used ${Math.round(hours / 24)} days ago`;
}

export function signedOutSentence(n: number): string {
  if (n <= 0) return 'No other places were signed in.';
  return `Signed out ${n} other ${n === 1 ? 'place' : 'places'}.`;
}

export function passwordChangedSentence(signedOutElsewhere: number): string {
  const n = signedOutElsewhere;
  if (!(n > 0)) return S.changed;
  return `${S.changed} ${n} other ${n === 1 ? 'place was' : 'places were'} signed out.`;
}

/** What stops a password change before anything is sent, or null. */
export function passwordChangeProblem(current: string, next: string, again: string): string | null {
  if (!current) return S.typeCurrent;
  if ([...next].length < MIN_PASSWORD) return S.tooShort;
  if (next !== again) return S.mismatch;
  return null;
}

/** A typed one-time code with its blanks removed, or null when that is not six digits. */
export function sixDigits(typed: string): string | null {
  const code = typed.replace(/\s+/g, '');
  return /^\d{6}$/.test(code) ? code : null;
}

export function avatarLetter(name: unknown, email: unknown): string {
  const from = [name, email].find((v) => typeof v === 'string' && v.trim());
  return typeof from === 'string' ? from.trim()[0].toUpperCase() : '?';
}

export function shortDate(t: number | null | undefined): string {
  if (typeof t !== 'number') return '';
  return new Date(ms(t)).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}
