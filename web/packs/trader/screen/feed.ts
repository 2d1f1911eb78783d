// The chart-read feed without React: its filters and their query, the hidden-reads note, the undo
// bar's words and the dismissed list's lines.

import type { SetupFilters } from '../client/TraderApiClient';
import type { AlertRead } from '../alerts/levels';
import type { DrawingSet } from '../drawings/objects';
import type { EngineStatus } from './EngineLine';
import type { AnalystView } from '../analysts/ViewPanel';

export interface FeedRead extends AlertRead {
  headline?: string;
  evidence_status?: string;
  evidence_line?: string;
  evidence?: { requires?: string } | null;
  timeframe?: string;
  age?: string;
  stale?: boolean;
  freshness?: { stale?: boolean; note?: string | null } | null;
  structure?: string[];
  fibonacci?: string[];
  derivatives?: string[];
  detected_at?: number;
  drawings?: DrawingSet | null;
  analyst_view?: AnalystView | null;
  scenarios?: AlertRead['scenarios'] & { first?: string; bull?: Scenario; bear?: Scenario; invalidation?: Scenario };
}

interface Scenario {
  text?: string;
  price?: number;
}

export interface Feed {
  status?: EngineStatus | null;
  stale?: boolean;
  stale_reason?: string | null;
  reads?: FeedRead[];
  setups?: FeedRead[];
  proven?: FeedRead[];
  count?: number;
  hidden_count?: number;
  showing_everything?: boolean;
  last_scan?: number | null;
  ranking_note?: string | null;
  disclaimer?: string | null;
}

export interface Filters {
  market: '' | 'spot' | 'perp';
  timeframe: string;
  type: string;
  status: 'active' | 'all';
  everything: boolean;
}

export const defaultFilters: Filters = { market: '', timeframe: '', type: '', status: 'active', everything: false };

export const readsOf = (feed: Feed | null): FeedRead[] => feed?.reads ?? feed?.setups ?? [];

export const filtersQuery = (f: Filters): SetupFilters => ({
  market: f.market,
  timeframe: f.timeframe,
  type: f.type,
  status: f.status,
  include_dismissed: f.everything ? true : null,
});

export const isDefault = (f: Filters) => (Object.keys(defaultFilters) as (keyof Filters)[]).every((k) => f[k] === defaultFilters[k]);

/** Why fewer reads show than exist, or null when nothing is hidden. */
export function hiddenNote(feed: Feed, everything: boolean): string | null {
  const n = feed.hidden_count ?? 0;
  if (feed.showing_everything && n > 0) return `Showing everything, including ${n} you dismissed or unchecked.`;
  if (n === 1) return '1 chart read is hidden because you dismissed it or unchecked its coin.';
  if (n > 1) return `${n} chart reads are hidden because you dismissed them or unchecked their coin.`;
  return everything ? 'Showing everything.' : null;
}

const LIST_NAMES: Record<string, string> = { watchlist: 'your Watchlist', followed: 'your followed reads' };
const listsText = (lists: readonly string[]) => lists.map((l) => LIST_NAMES[l] ?? l).join(' and ');

export interface DismissEntry {
  base?: string;
  lists?: string[];
}

export const undoText = (e: DismissEntry) => (e.lists?.length ? `Dismissed. ${e.base ?? ''} is unchecked on ${listsText(e.lists)}.` : 'Dismissed.');

export interface DismissedItem {
  entry: string;
  headline?: string;
  lists?: string[];
  at?: number;
}

/** "unchecked on your Watchlist · 5 min ago" for an item of the dismissed list. */
export function dismissedLine(item: DismissedItem, nowMs = Date.now()): string {
  const where = item.lists?.length ? `unchecked on ${listsText(item.lists)}` : 'hidden (it was on none of your lists)';
  const m = Math.max(0, Math.floor((nowMs / 1000 - (item.at ?? 0)) / 60));
  const age = m < 1 ? 'just now' : m < 60 ? `${m} min ago` : m < 1440 ? `${Math.round(m / 60)} h ago` : `${Math.round(m / 1440)} d ago`;
  return `${where} · ${age}`;
}

/** The read after (+1) or before (-1) the selected one, from either end when none is selected. */
export function stepRead(reads: readonly FeedRead[], selected: string | null, by: 1 | -1): number {
  if (reads.length === 0) return -1;
  const at = reads.findIndex((r) => r.id === selected);
  if (at < 0) return by === 1 ? 0 : reads.length - 1;
  return Math.min(reads.length - 1, Math.max(0, at + by));
}
