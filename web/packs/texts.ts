// The packs feature's texts, in one table. `{name}` is the pack's name.

export const PACK_TEXTS = {
  loadingTitle: 'Loading packs',
  offTitle: '{name} is switched off',
  offBody: 'Switch {name} on in Settings to use it.',
  notConfiguredTitle: "{name} isn't set up yet",
  notConfiguredBody: 'Finish setting up {name} in Settings.',
  unauthorizedTitle: '{name} needs you to sign in again',
  unauthorizedBody: "Reconnect {name}'s account in Settings.",
  offlineTitle: '{name} is offline',
  offlineBody: "{name} can't reach its engine right now.",
  lastGood: 'Last good update {when}.',
  openSettings: 'Open settings',
  tryAgain: 'Try again',
  opening: 'Opening {name}…',
  cardLoading: 'Loading…',
  cardOff: "{name} is switched off, so this card can't be shown.",
  needsAttention: '{name} needs attention',
  newCount: '{count} new',
  listLabel: 'Packs',
  someone: 'This pack',
  switchesLoading: 'Loading packs…',
  switchesNone: 'No packs are offered for this account.',
  switchesLoadFailed: "Korvi couldn't load the packs.",
  switchFailed: "That didn't work. Try again.",
} as const;

/** A text of the table with its `{name}`-style places filled. */
export function packText(key: keyof typeof PACK_TEXTS, fill: Record<string, string | number> = {}): string {
  return PACK_TEXTS[key].replace(/\{(\w+)\}/g, (_, k: string) => String(fill[k] ?? `{${k}}`));
}
