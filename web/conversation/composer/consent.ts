// The AI-services notice. When the user saw the notice while signing in, it is accepted for them,
// but only in the version they saw: a newer text is always shown and waits for their OK.

import { api } from '../../core/apiTable';
import { readStorage, removeStorage, writeStorage } from '../../core/stores';

/** Holds the notice version the user saw at sign-in (a whole number of at least 1). */
export const NOTICE_AT_SIGNIN_KEY = 'korvi-ai-notice-at-signin';
export const NOTICE_NEEDED_EVENT = 'korvi-ai-notice-needed';
/** The version of the notice text this page shows (at sign-in and in the composer's line). */
export const NOTICE_TEXT_VERSION = 1;

export interface AiNoticeState {
  version: number;
  needed: boolean;
}

const isVersion = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 1;

/** The backend's notice record; anything else means no notice. */
export function readNotice(reply: unknown): AiNoticeState | null {
  if (!reply || typeof reply !== 'object') return null;
  const { version, needed } = reply as { version?: unknown; needed?: unknown };
  if (!isVersion(version) || typeof needed !== 'boolean') return null;
  return { version, needed };
}

/** For the sign-in screen: the version of the notice it showed. */
export function rememberNoticeSeenAtSignIn(version: number): void {
  if (isVersion(version)) writeStorage(NOTICE_AT_SIGNIN_KEY, String(version));
}

/** The version seen at sign-in, read once: the mark is removed as it is read. */
export function takeNoticeSeenAtSignIn(): number | null {
  const raw = readStorage(NOTICE_AT_SIGNIN_KEY);
  if (raw === null) return null;
  removeStorage(NOTICE_AT_SIGNIN_KEY);
  const version = /^[1-9][0-9]{0,8}$/.test(raw) ? Number(raw) : null;
  return version;
}

/** Accepted without asking only when needed and exactly the version seen at sign-in. */
export function acceptsAtOnce(notice: AiNoticeState, seenAtSignIn: number | null): boolean {
  return notice.needed && seenAtSignIn !== null && seenAtSignIn === notice.version;
}

export type AcceptResult = 'ok' | 'changed' | 'failed';

export async function acceptNotice(version: number): Promise<AcceptResult> {
  try {
    await api.aiConsentAccept(version);
    return 'ok';
  } catch (err) {
    return err instanceof Error && /^409\b/.test(err.message) ? 'changed' : 'failed';
  }
}
