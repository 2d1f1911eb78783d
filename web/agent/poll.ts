// How the agent views' polls wait after a failure: twice as long each time up to a ceiling, and
// not at all once the backend says the subject is gone or the session is over.

import { SESSION_EXPIRED } from '../core/apiErrors';

const MAX_WAIT_MS = 10_000;

export function pollDelay(everyMs: number, failures: number): number {
  return Math.min(MAX_WAIT_MS, everyMs * 2 ** Math.min(failures, 10));
}

/** True for a failure after which asking again cannot help: signed out, or the subject is gone. */
export function pollIsOver(err: unknown): boolean {
  if (!(err instanceof Error)) return false;
  return err.message === SESSION_EXPIRED || /^(401|404|410):/.test(err.message);
}
