// Cards that arrive while a reply streams may be missing from the stored message for a moment;
// a reload keeps them on their message instead of dropping them.

export interface Card {
  type: string;
  [field: string]: unknown;
}

export interface CardMessage {
  id: unknown;
  cards?: Card[] | null;
  [field: string]: unknown;
}

export const LIVE_CARD_TYPES = new Set(['task_progress', 'browser_plan', 'coding_result', 'video_result', 'file_set', 'relay_task']);
const IDENTITY_FIELDS = ['task_id', 'session_id', 'plan_id', 'job_id', 'set_id', 'message_id'] as const;

/** "{type}:{field}:{value}" for the first non-empty id field; null when the card has none. */
export function cardIdentity(card: Card): string | null {
  for (const field of IDENTITY_FIELDS) {
    const v = card[field];
    if (v !== null && v !== undefined && v !== '') return `${card.type}:${field}:${String(v)}`;
  }
  return null;
}

export function mergeLiveCards<M extends CardMessage>(current: readonly M[], loaded: readonly M[]): M[] {
  const byId = new Map(current.filter((m) => m.cards?.length).map((m) => [m.id, m]));
  return loaded.map((msg) => {
    const live = byId.get(msg.id);
    if (!live) return msg;
    const known = new Set((msg.cards ?? []).map(cardIdentity));
    // A card without identity cannot be told apart from a stored one, so it is not carried over.
    const kept = (live.cards ?? []).filter((c) => {
      const id = LIVE_CARD_TYPES.has(c.type) ? cardIdentity(c) : null;
      return id !== null && !known.has(id);
    });
    return kept.length ? { ...msg, cards: [...(msg.cards ?? []), ...kept] } : msg;
  });
}
