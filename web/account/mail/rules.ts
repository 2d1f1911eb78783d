// The small decisions behind the mail and day cards, kept free of React.

import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { DELIVERY_TEXT as D, MAIL_TEXT } from './texts';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY_MS = 86_400_000;

/** "2026-03-05…" reads "Mar 5"; any other text shows as it is. */
export function shortDate(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  const month = m ? MONTHS[Number(m[2]) - 1] : undefined;
  return m && month ? `${month} ${Number(m[3])}` : text;
}

/** Whole days from `from` to `to`, by their first ten characters; null when either is no date. */
export function daysBetween(from: string, to: string): number | null {
  const a = Date.parse(from.slice(0, 10));
  const b = Date.parse(to.slice(0, 10));
  return Number.isNaN(a) || Number.isNaN(b) ? null : Math.round((b - a) / DAY_MS);
}

/** Today's local date as YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

/** A delivery's status line from its status word, expected date and today. */
export function deliveryStatus(status: unknown, expected: unknown, today: string): string {
  if (status === 'delivered' || status === 'out_for_delivery' || status === 'delayed') return D[status];
  const date = typeof expected === 'string' ? expected.trim() : '';
  const late = date ? daysBetween(date, today) : null;
  if (late !== null && late > 2) return D.late + D.expected(shortDate(date));
  return (status === 'shipped' ? D.shipped : D.ordered) + (date ? D.expected(shortDate(date)) : '');
}

const VIA = /^a package via\s*/i;

/** The small line under a delivery: who sells it and who brings it. */
export function shipperLine(store: unknown, carrier: unknown): string {
  const s = typeof store === 'string' ? store.trim() : '';
  const c = typeof carrier === 'string' ? carrier.trim() : '';
  if (VIA.test(s)) return c || s.replace(VIA, '');
  return [s, c].filter(Boolean).join(' · ');
}

export const dollars = (n: unknown) => `$${(typeof n === 'number' && Number.isFinite(n) ? n : 0).toFixed(2)}`;

/** Addresses typed one per line (or separated by commas): trimmed, blanks dropped. */
export const addressList = (text: string) =>
  text
    .split(/[\n,]/)
    .map((s) => s.trim())
    .filter(Boolean);

export const textOf = (v: unknown) => (typeof v === 'string' ? v : '');
export const listOf = <T = Record<string, unknown>>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export interface AnswerCard {
  /** The answer being sent, or null once it is over. */
  busy(answer: string | null): void;
  /** One short line when the answer failed; empty when it went through. */
  problem(line: string): void;
  /** Reloads the conversation, which shows Korvi's follow-up. */
  onDone?(): void;
}

/** Sends a mail card's answer, has its reply's line spoken, and always frees the card and reloads. */
export async function answerAnnouncement(id: string, conversationId: string, answer: string, card: AnswerCard): Promise<void> {
  card.busy(answer);
  card.problem('');
  try {
    const reply = (await api.mailAnswer(id, conversationId, answer, '')) as { speak?: unknown } | null;
    const text = reply?.speak;
    if (typeof text === 'string' && text.trim())
      window.dispatchEvent(new CustomEvent('korvi-speak-line', { detail: { text, answer } }));
  } catch (err) {
    card.problem(errorText(err, MAIL_TEXT.answerFailed));
  } finally {
    card.busy(null);
    card.onDone?.();
  }
}
