// The file-set cards already on screen in the loaded messages; ids are only added, for the life of
// the page.

import { Notifier, useStoreVersion } from '../../core/stores';

class ShownFileSets extends Notifier {
  private ids = new Set<string>();
  has(id: string): boolean {
    return this.ids.has(id);
  }
  add(ids: readonly string[]): void {
    const fresh = ids.filter((id) => id && !this.ids.has(id));
    if (!fresh.length) return;
    for (const id of fresh) this.ids.add(id);
    this.changed();
  }
  snapshot(): ReadonlySet<string> {
    return this.ids;
  }
}

export const shownFileSets = new ShownFileSets();

/** The main screen calls it on every render with the set id of every `file_set` card it has. */
export function markFileSetsShown(setIds: readonly string[]): void {
  shownFileSets.add(setIds);
}

export function useShownFileSets(): ReadonlySet<string> {
  useStoreVersion(shownFileSets);
  return shownFileSets.snapshot();
}

/** The set ids of the `file_set` cards among some messages. */
export function fileSetIds(messages: readonly { cards?: readonly { type?: unknown; set_id?: unknown }[] | null }[]): string[] {
  return messages.flatMap((m) => (m.cards ?? []).filter((c) => c.type === 'file_set' && c.set_id).map((c) => String(c.set_id)));
}
