// The small decisions behind the permission cards and the activity log, kept free of React.

import { refusalOf } from '../../core/apiErrors';
import { ACTIVITY_TEXT } from './texts';

export interface ActivityEntry {
  id?: unknown;
  at?: unknown;
  kind?: unknown;
  connector?: unknown;
  action?: unknown;
  account?: unknown;
  approved_by?: unknown;
}

/** The Approved cell: only changes carry an approval. */
export function approvedText(e: ActivityEntry): string {
  if (e.kind !== 'change') return '';
  return ACTIVITY_TEXT.approved[String(e.approved_by)] ?? ACTIVITY_TEXT.clicked;
}

/** The When cell: local date and time, short month. */
export function whenText(at: unknown): string {
  const d = new Date(typeof at === 'number' && at < 1e12 ? at * 1000 : (at as string));
  if (typeof at !== 'string' && typeof at !== 'number') return '';
  if (Number.isNaN(d.getTime())) return String(at);
  return d.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

// A task in one of these states will never start, however long the card waits.
const FINAL_STATES = new Set(['done', 'completed', 'succeeded', 'failed', 'error', 'cancelled', 'canceled', 'stopped', 'expired']);
// The task (or its wait) is gone: retrying can only fail the same way.
const GONE_STATUSES = new Set([404, 410]);

export type RetryVerdict = 'started' | 'waiting' | 'missing' | 'ended';

/** What one retry answer means for the permission card's wait. */
export function retryVerdict(outcome: { reply: unknown } | { error: unknown }): RetryVerdict {
  if ('error' in outcome) {
    const refusal = refusalOf(outcome.error);
    return refusal && GONE_STATUSES.has(refusal.status) ? 'ended' : 'waiting';
  }
  const r = (outcome.reply ?? {}) as { started?: unknown; missing?: unknown; status?: unknown };
  if (r.started === true) return 'started';
  if (typeof r.status === 'string' && FINAL_STATES.has(r.status)) return 'ended';
  return Array.isArray(r.missing) && r.missing.length > 0 ? 'missing' : 'waiting';
}

/** Relaunching helps when asked for, or by default when screen recording is among the missing panes. */
export function offersRelaunch(canRelaunch: unknown, missing: readonly string[]): boolean {
  if (typeof canRelaunch === 'boolean') return canRelaunch;
  return missing.includes('Screen Recording');
}

/** The error text without a leading status number. */
export function shortError(err: unknown): string {
  const msg = err instanceof Error ? err.message : String(err ?? '');
  return msg.replace(/^\d{3}: /, '');
}

export const stringList = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

/** A link from a card leaves the app only when it is a web address. */
export const isWebLink = (url: unknown): url is string => typeof url === 'string' && /^https?:\/\/[^\s]/i.test(url);
