// Which screen the page shows: connecting until the backend answers, then sign-in or the main screen.

export type RootState = 'connecting' | 'needs_setup' | 'needs_login' | 'authenticated';

export interface RootOps {
  authStatus(): Promise<unknown>;
  me(): Promise<unknown>;
  token(): string | null;
  clearToken(): void;
  /** Everything a signed-in page starts with (media token, photo, collapsed sections). */
  startSession(): Promise<void>;
}

export const FAST_MS = 250;
const SLOW_MS = 2000;
export const SLOW_AFTER_MS = 30_000;

/** The pause before the next check while connecting: fast at first, slower once 30 s have passed. */
export function connectingDelay(sinceMountMs: number): number {
  return sinceMountMs >= SLOW_AFTER_MS ? SLOW_MS : FAST_MS;
}

const isUnauthorized = (err: unknown) => err instanceof Error && /^401\b/.test(err.message);

/** One check; null leaves the state as it was (the backend did not answer). */
export async function checkRoot(ops: RootOps): Promise<RootState | null> {
  let status: unknown;
  try {
    status = await ops.authStatus();
  } catch {
    return null;
  }
  if (status && typeof status === 'object' && (status as { needs_setup?: unknown }).needs_setup === true) {
    return 'needs_setup';
  }
  if (!ops.token()) return 'needs_login';
  // The status call carries the token too; when it says the session is unknown, the token is stale.
  if (status && typeof status === 'object' && (status as { signed_in?: unknown }).signed_in === false) {
    ops.clearToken();
    return 'needs_login';
  }
  try {
    await ops.me();
  } catch (err) {
    // A stored token the backend no longer knows: the auth paths answer 401 without ending the
    // session, so it is ended here; otherwise the page would wait on "connecting" for good.
    if (isUnauthorized(err)) ops.clearToken();
    return ops.token() ? 'connecting' : 'needs_login';
  }
  try {
    await ops.startSession();
  } catch {
    // the session extras are best effort; the user is signed in either way
  }
  return 'authenticated';
}

/**
 * The screen a page without a session token can show before the rest of the page has loaded: the
 * sign-in screen (set-up or log-in) once the backend answers, else null (keep connecting).
 */
export async function signedOutScreen(authStatus: () => Promise<unknown>): Promise<RootState | null> {
  const unused = () => Promise.reject(new Error('no session'));
  return checkRoot({ authStatus, token: () => null, clearToken: () => {}, me: unused, startSession: unused });
}
