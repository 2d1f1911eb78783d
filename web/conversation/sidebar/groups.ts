// How the sidebar orders and names chats: day groups by last activity, shown titles, the project
// filter and which projects are listed.

import { parseTime } from '../notices/notify';
import type { Conversation, Project } from '../types';

export type DayLabel = 'Today' | 'Yesterday' | 'Earlier';

export function chatTitle(title: unknown): string {
  if (typeof title !== 'string' || title === 'New conversation' || title === 'Initial conversation' || title === '') return 'New chat';
  return title;
}

const lastActive = (c: Conversation) => {
  const last = parseTime(c.last_message_at);
  return Number.isNaN(last) ? parseTime(c.created_at) : last;
};

/** Newest first, split at local midnights; empty groups are left out. */
export function dayGroups(chats: readonly Conversation[], now: Date = new Date()): { label: DayLabel; chats: Conversation[] }[] {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  const sorted = [...chats].sort((a, b) => (lastActive(b) || 0) - (lastActive(a) || 0));
  const groups: Record<DayLabel, Conversation[]> = { Today: [], Yesterday: [], Earlier: [] };
  for (const c of sorted) {
    const t = lastActive(c);
    groups[t >= today ? 'Today' : t >= yesterday ? 'Yesterday' : 'Earlier'].push(c);
  }
  return (['Today', 'Yesterday', 'Earlier'] as const).filter((l) => groups[l].length > 0).map((label) => ({ label, chats: groups[label] }));
}

export const PROJECTS_SHOWN = 6;

/** The projects listed: never the general one; the active one first; filtered by name. */
export function listedProjects(projects: readonly Project[], activeId: string | null, filter: string | null): Project[] {
  const named = projects.filter((p) => !p.is_general);
  const active = named.filter((p) => p.id === activeId);
  const ordered = [...active, ...named.filter((p) => p.id !== activeId)];
  const f = filter?.trim().toLowerCase();
  return f ? ordered.filter((p) => (p.name ?? '').toLowerCase().includes(f)) : ordered;
}

/** The active project's chats under its row: its 12 newest, or only the open one while folded. */
export function projectChats(chats: readonly Conversation[], folded: boolean, openId: string | null): Conversation[] {
  const newest = dayGroups(chats).flatMap((g) => g.chats).slice(0, 12);
  return folded ? newest.filter((c) => c.id === openId) : newest;
}

export const bellBadge = (n: number) => (n > 99 ? '99+' : String(n));
