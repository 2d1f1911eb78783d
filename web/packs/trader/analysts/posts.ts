// The words of an analyst's scored call, and the avatar fetched once per analyst for the page.

import { apiBase, getAuthToken } from '../../../core/api';

export const CALLS_SHOWN = 30;

const OUTCOMES: Record<string, string> = {
  hit: 'played out',
  miss: "didn't play out",
  flat: 'went nowhere',
  no_data: 'no price data',
  timing_unknown: 'timing unknown (decided on the day it was posted)',
  watching: 'a level to watch',
};

export function outcomeLine(outcome: { result?: string; move_pct?: number | null } | null | undefined): string | null {
  if (!outcome?.result) return null;
  const word = OUTCOMES[outcome.result] ?? outcome.result;
  const m = outcome.move_pct;
  if (typeof m !== 'number' || !Number.isFinite(m)) return `Outcome: ${word}`;
  return `Outcome: ${word} · ${m > 0 ? '+' : ''}${m.toFixed(1)}% their way`;
}

const avatars = new Map<string, Promise<string | null>>();

/** An object URL of the analyst's picture, or null; asked once per analyst for the page's life. */
export function avatarUrl(id: string | number): Promise<string | null> {
  const key = String(id);
  let known = avatars.get(key);
  if (!known) {
    known = fetch(`${apiBase}/v1/trader/analysts/${encodeURIComponent(key)}/avatar`, { headers: { Authorization: `Bearer ${getAuthToken() ?? ''}` } })
      .then(async (r) => (r.ok ? URL.createObjectURL(await r.blob()) : null))
      .catch(() => null);
    avatars.set(key, known);
  }
  return known;
}
