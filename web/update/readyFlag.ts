// The app-wide "an update is ready" flag. Small and React-free so the settings menu button and
// the account menu can show the badge without loading the update interface itself.

export const UPDATE_BADGE_TEXT = '1';
export const UPDATE_BADGE_LABEL = '1 update ready';

let ready = false;
const listeners = new Set<() => void>();

export function setUpdateReady(value: boolean): void {
  if (value === ready) return;
  ready = value;
  for (const l of [...listeners]) l();
}

export function updateReady(): boolean {
  return ready;
}

/** Calls `listener` whenever the flag changes; returns the function that unsubscribes. */
export function subscribeUpdateReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
