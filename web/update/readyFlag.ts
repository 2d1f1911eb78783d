// The app-wide "an update is ready" flag. Small, so the settings menu button and the account menu can
// show the badge without loading the update interface itself.

import { Notifier } from '../core/stores';

export const UPDATE_BADGE_TEXT = '1';
export const UPDATE_BADGE_LABEL = '1 update ready';

class ReadyFlag extends Notifier {
  ready = false;

  set(value: boolean): void {
    if (value === this.ready) return;
    this.ready = value;
    this.changed();
  }
}

const flag = new ReadyFlag();

export function setUpdateReady(value: boolean): void {
  flag.set(value);
}

export function updateReady(): boolean {
  return flag.ready;
}

/** Calls `listener` whenever the flag changes; returns the function that unsubscribes. */
export function subscribeUpdateReady(listener: () => void): () => void {
  return flag.subscribe(listener);
}
