// The text of the reply that is streaming in. It lives outside the rows so that a delta wakes only
// the streaming row: the list, the screen and every other row stay as they were. A page streams
// one reply at a time, so there is one live reply; streaming row ids name their send's start.

import { useSyncExternalStore } from 'react';
import { Notifier } from '../../core/stores';

export class LiveReply extends Notifier {
  id: string | null = null;
  text = '';

  /** The streaming row `id` now reads `text`; null when no reply streams. */
  set(id: string | null, text: string): void {
    if (id === this.id && text === this.text) return;
    this.id = id;
    this.text = text;
    this.changed();
  }

  /** The live text of row `id`, or null when that row is not the one streaming. */
  textOf(id: string): string | null {
    return this.id === id && this.text !== '' ? this.text : null;
  }
}

export const liveReply = new LiveReply();

/** The streaming row's text: the live one while its reply streams, else what the row holds. */
export function useLiveText(id: string, fallback: string): string {
  return useSyncExternalStore(liveReply.subscribe, () => liveReply.textOf(id)) ?? fallback;
}
