// The composer's text lives in a small store of its own: a key press wakes the few things that
// read the text, never the whole main screen (the composer's box holds the text itself).

import { type ReactNode, useSyncExternalStore } from 'react';
import { Notifier } from '../../core/stores';

export class DraftStore extends Notifier {
  private value = '';

  get text(): string {
    return this.value;
  }

  set = (text: string): void => {
    if (text === this.value) return;
    this.value = text;
    this.changed();
  };
}

export function useDraft(store: DraftStore): string {
  return useSyncExternalStore(store.subscribe, () => store.text);
}

/** Draws `children` with the current text, again at every change of it. */
export function WithDraft({ store, children }: { store: DraftStore; children: (text: string) => ReactNode }) {
  return children(useDraft(store));
}
