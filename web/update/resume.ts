// The resume record: what the user was doing, saved just before restarting into an update so the
// new version reopens the conversation and puts the draft back.

import { readStorage, removeStorage, writeStorage } from '../core/stores';

export const RESUME_KEY = 'korvi-update-resume';
export const RESUME_LIFETIME_MS = 900_000;
export const RESUME_SKEW_MS = 60_000;
export const MAX_DRAFT = 20_000;

export interface ResumeRecord {
  conversationId: string | null;
  draft: string;
  at: number;
}

export function saveResume(store: Storage | null, record: ResumeRecord): void {
  writeStorage(RESUME_KEY, JSON.stringify(record), store);
}

export function dropResume(store: Storage | null): void {
  removeStorage(RESUME_KEY, store);
}

/** Reads and removes the record; null when there is none, it is unreadable, stale or from the future. */
export function takeResume(store: Storage | null, now: number): ResumeRecord | null {
  const raw = readStorage(RESUME_KEY, store);
  dropResume(store);
  if (raw === null) return null;
  try {
    const parsed = JSON.parse(raw) as Record<string, unknown>;
    const at = parsed.at;
    if (typeof at !== 'number' || now - at > RESUME_LIFETIME_MS || now < at - RESUME_SKEW_MS) return null;
    return {
      conversationId: typeof parsed.conversationId === 'string' ? parsed.conversationId : null,
      draft: typeof parsed.draft === 'string' ? parsed.draft.slice(0, MAX_DRAFT) : '',
      at,
    };
  } catch {
    return null;
  }
}
