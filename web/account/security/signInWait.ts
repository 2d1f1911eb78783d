// Waiting for a sign-in that finishes in the browser: the account is read every 2 s until it shows
// as signed in, the cloud reports a problem, or 10 minutes have passed.

import { POLL_MS, WAIT_LIMIT_MS } from './rules';
import { ACCOUNT_TEXT as T } from './texts';

export const SIGNIN_STARTED_EVENT = 'korvi-signin-started';
/** Sent in the page when the shell hears that a browser sign-in finished. */
export const SIGNED_IN_EVENT = 'korvi-signed-in';

export interface AccountRecord {
  signed_in?: boolean;
  email?: string;
  name?: string;
  session_label?: string;
  manage_url?: string;
  needs_signin?: boolean;
  signin_problem?: string;
}

export interface WaitOutcome {
  account?: AccountRecord;
  problem?: string;
}

/** Starts the wait; returns the function that stops it. `done` is called at most once. */
export function waitForSignIn(fetchAccount: () => Promise<AccountRecord>, done: (o: WaitOutcome) => void): () => void {
  const started = Date.now();
  let over = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const finish = (o: WaitOutcome) => {
    if (over) return;
    over = true;
    clearTimeout(timer);
    done(o);
  };
  const tick = async () => {
    if (over) return;
    if (Date.now() - started >= WAIT_LIMIT_MS) return finish({ problem: T.timedOut });
    try {
      const a = await fetchAccount();
      if (a?.signed_in === true) return finish({ account: a });
      const problem = typeof a?.signin_problem === 'string' ? a.signin_problem.trim() : '';
      if (problem) return finish({ problem });
    } catch {
      // A failed read is tried again at the next tick.
    }
    if (!over) timer = setTimeout(() => void tick(), POLL_MS);
  };
  timer = setTimeout(() => void tick(), POLL_MS);
  return () => {
    over = true;
    clearTimeout(timer);
  };
}
