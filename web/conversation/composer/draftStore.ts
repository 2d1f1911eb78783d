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

/**
 * Draws `children` with what `select` takes from the text (the text itself by default), again
 * whenever that changes.
 */
export function WithDraft<T = string>({ store, select, children }: { store: DraftStore; select?: (text: string) => T; children: (value: T) => ReactNode }) {
  const value = useSyncExternalStore(store.subscribe, () => (select ? select(store.text) : (store.text as T)));
  return children(value);
}
